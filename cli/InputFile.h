// Reading the records for targetsum-cli.
#pragma once

#include <optional>
#include <string>

namespace targetsum::cli {

/// The whole of `file`, or of standard input when it is "-". On failure,
/// says why on standard error and returns nullopt.
[[nodiscard]] std::optional<std::string> ReadInput(const std::string& file);

}  // namespace targetsum::cli
