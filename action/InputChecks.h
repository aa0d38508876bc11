// Tidying and testing what the user typed before a search may run.
#pragma once

#include "action/Interfaces.h"

namespace targetsum {

/// Tidies and tests the data lines and the target text, and returns true
/// when a search may run.
///
/// Data lines are taken from the last to the first: each is trimmed, a blank
/// one is deleted, and the first that is not a whole number of at least 1
/// stops the checks. Then the target is trimmed and must be a whole number
/// of at least 3. On failure the message has been shown once through
/// `messages`; what was tidied before it stays tidied, lines above a bad
/// line are untouched. A bad line is echoed as Shown() gives it (control
/// bytes escaped, cut after 60 characters), so a megabyte line or a
/// terminal escape never reaches the user raw; a short printable line
/// reads as typed. Costs time linear in the number of lines.
[[nodiscard]] bool CheckInput(LineList& data, TextField& target, MessageSink& messages);

}  // namespace targetsum
