// What both modes of targetsum-cli share: reading the records, writing
// the output and the messages, and reporting a failure that escapes a run.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace targetsum::cli {

/// The whole of `file`, or of standard input when it is "-", read as the
/// window reads a file: a byte order mark dropped, CR LF and lone CR made
/// LF, Latin-1 where the bytes are not UTF-8. More than 100 MB (so also
/// /dev/zero) or a NUL byte (a binary or UTF-16 file) is refused. On
/// failure, says why on standard error, naming the file, and returns nullopt.
[[nodiscard]] std::optional<std::string> ReadInput(const std::string& file);

/// Exit status for an unexpected failure such as running out of memory,
/// or for output that could not be written.
inline constexpr int kFailureStatus = 3;

/// Thrown at the first write to standard output that fails (a full disk, a
/// closed pipe with SIGPIPE ignored), so that no work is done for output
/// nobody gets. RunReportingFailures says so and gives kFailureStatus.
class WriteFailure : public std::runtime_error {
 public:
  explicit WriteFailure(int error);
};

/// Gives standard output a 64 KB buffer, so that a long listing or trace
/// is written in large blocks. C allows that only before any other use of
/// the stream, so call it first thing in main(); later calls do nothing,
/// and a run without it (a test or fuzz target calling RunCli) writes the
/// same bytes through the stream's own buffer.
void BufferOutputOnce();

/// Writes `text` and a line feed to standard output; throws WriteFailure
/// when the stream refuses it.
void WriteLine(std::string_view text);

/// Writes out what standard output holds; throws WriteFailure on failure.
void FlushOutput();

/// Writes `text` and a line feed to standard error with its control bytes
/// escaped, so that outside bytes cannot steer the terminal.
void WriteMessage(std::string_view text);

/// What is wrong with `positional`, the TARGET [FILE] words of a command
/// line, or an empty string when they are one or two. `afterDashDash`
/// tells whether some came after "--", where an option is read as a word.
[[nodiscard]] std::string PositionalProblem(const std::vector<std::string>& positional, bool afterDashDash);

/// The two modes of the command line.
enum class Mode { kDoIt, kComplete };

/// What is wrong with `argument`, an option that `mode` does not take: an
/// option of the other mode, one that takes its value after "=" given
/// without it, or none at all (a negative target is the usual cause, so
/// the words then say how to pass one).
[[nodiscard]] std::string UnknownOptionProblem(const std::string& argument, Mode mode);

/// Returns run(argc, argv); a failure that escapes it is said on standard
/// error, after what was printed so far, and gives kFailureStatus. So does
/// output that cannot be written out once the run is over, even for
/// --help and --version.
[[nodiscard]] int RunReportingFailures(int (*run)(int, char**), int argc, char** argv);

}  // namespace targetsum::cli
