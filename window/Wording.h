// Texts the window shows in more than one place, written once.
#pragma once

#include <QString>

namespace targetsum {

/// The menu entry that selects all of a view's text.
inline QString SelectAllText() { return QStringLiteral("Select &All"); }

/// The complete search's status line while it runs.
inline QString SearchingText() { return QStringLiteral("Searching..."); }

}  // namespace targetsum
