/*
 * Carries out the command line's complete mode, from the arguments to the exit status. The
 * arguments become an Options value. A run then reads the records, hands them to the search for
 * one target or to the assignment of many, and writes the result as text, CSV or JSON. The nearest
 * totals are looked for only after the search for one target has answered that none exists.
 * Messages go to standard error and results to standard output, which is flushed before a status
 * is returned, so a failed write surfaces as an exception and turns into the failure status.
 */
#include "cli/CompleteCommand.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Common.h"
#include "complete/Amounts.h"
#include "complete/CompleteSearch.h"
#include "complete/Assignment.h"
#include "complete/Nearest.h"
#include "base/MemoryBudget.h"
#include "complete/Report.h"
#include "base/LineList.h"
#include "base/Text.h"

namespace targetsum {
namespace {

// Ends without a line feed, because UsageError splits it into lines and the help text appends
// kHelpBody, which opens with its own two.
constexpr const char* kUsage =
    "usage: targetsum-cli --complete [--all[=N]] [--order=seq|fewest]\n"
    "                     [--min-records=K] [--max-records=K] [--nearest=N]\n"
    "                     [--tolerance=X] [--steps=N] [--format=text|csv|json]\n"
    "                     [--] TARGET [FILE]\n"
    "       targetsum-cli --complete --targets=TARGETS [options] [--] [FILE]";

// The limits and defaults quoted here are typed by hand: the 100 of --all repeats Options::limit,
// so a change there needs one here.
constexpr const char* kHelpBody =
    "\n\n"
    "Finds every set of distinct records in FILE (one amount a line; standard input\n"
    "when FILE is absent or -) whose sum is TARGET, exactly, unlike the fixed search.\n"
    "Amounts are whole numbers (hexadecimal after $, x or 0x, read as unsigned) or\n"
    "decimals such as 12.50 or -3.2 (at most 6 decimal places, at most\n"
    "999,999,999,999 before the point); negative amounts and a zero target are\n"
    "allowed.\n\n"
    "  --all[=N]        list the combinations (the first N, 100 by default) and\n"
    "                   count them\n"
    "  --order=O        the listing's order: seq (by the Seqs, the default) or fewest\n"
    "                   (by the number of records, then by the Seqs)\n"
    "  --min-records=K  only combinations of at least K records\n"
    "  --max-records=K  only combinations of at most K records (fast for K up to 4,\n"
    "                   the listing and count too, for amounts close together)\n"
    "  --tolerance=X    accept sums within X of the target\n"
    "  --targets=T      many targets, one amount a line in file T, in place of\n"
    "                   TARGET: each gets its own records, none serves two; the\n"
    "                   most targets matched, then the fewest records, proven best\n"
    "                   or said not to be\n"
    "  --nearest=N      when none is within the tolerance, list the N nearest totals\n"
    "                   that some combination reaches, each with its combination\n"
    "  --format=F       text (default), csv or json\n"
    "  --steps=N        give up after N steps where only a walk through the subsets\n"
    "                   fits, and with --targets= after N steps of the assignment's\n"
    "                   search (and N more that the targets' own walks share);\n"
    "                   with --nearest= the searches of the totals tried share\n"
    "                   them, one step a total\n\n"
    "Without --all one combination is listed, and none are counted: the one with the\n"
    "fewest records where the input is small enough, otherwise the earliest one.\n"
    "Exit status: 0 found, 1 none exists, 2 bad input, 3 failure or gave up (what was\n"
    "found is still written, marked incomplete).\n";

// These are the exit statuses the help text promises to scripts, so their numbers must stay as
// they are. kFailure shares its value with the status for escaped exceptions, so a search that
// gave up and a failed write both give 3.
constexpr int kFound = 0;
constexpr int kNone = 1;
constexpr int kBadInput = 2;
constexpr int kFailure = cli::kFailureStatus;

enum class Format { kText, kCsv, kJson };

// The command line after parsing, with the defaults that hold when an option is absent. Amounts
// stay as text here, since they are read later, together with the records.
struct Options {
  bool all = false;
  std::size_t limit = 100;
  std::string tolerance;
  // Zero is free to mean "not given" because PositiveCount refuses a written 0; the same holds for
  // `nearest`.
  std::uint64_t steps = 0;  // 0: the search's own limit
  std::size_t minRecords = 0;
  // With 0 below and SIZE_MAX above, absent bounds exclude nothing and pass the check that the
  // minimum is not above the maximum.
  std::size_t maxRecords = SIZE_MAX;
  ListingOrder order = ListingOrder::kLastRecord;
  std::size_t nearest = 0;  // totals to show when none is within the tolerance
  std::string targets;      // the file of many targets, or empty
  Format format = Format::kText;
  std::string target;
  std::string file = "-";
};

// Prints the problem, then the usage. It neither throws nor exits, so each caller must return
// false itself for the run to end with kBadInput.
void UsageError(const std::string& problem) {
  if (!problem.empty()) cli::WriteMessage("targetsum-cli: " + problem);
  // One message a line: a message's own line feeds would be escaped.
  for (const std::string& line : SplitLines(kUsage)) cli::WriteMessage(line);
}

// The messages in ParseArguments spell these three limits out in digits, so a new value has to be
// changed there as well.
constexpr std::uint64_t kMostListed = 999999999;
constexpr std::uint64_t kMostNearest = 1000;
constexpr std::uint64_t kMostSteps = 1000000000000000000;  // 10^18; the default is 4,000,000,000

// A count from 1 to `most` written in decimal digits.
[[nodiscard]] std::optional<std::uint64_t> PositiveCount(std::string_view text, std::uint64_t most) {
  // The length is checked before any arithmetic, which is what rules out overflow: the largest
  // 19-digit number, 9,999,999,999,999,999,999, is below the 64-bit limit of
  // 18,446,744,073,709,551,615. Leading zeros count towards the 19.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  // Any character but a digit refuses the whole text, so signs, blanks and "1e3" fail. "250"
  // builds up as 2, 25, 250.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');  // 19 digits fit in 64 bits
  }
  // Zero is refused after the loop rather than by its first digit, so "007" is taken as 7 while
  // "000" is not a count.
  if (value == 0 || value > most) return std::nullopt;
  return value;
}

// Returns false after printing why the command line is wrong.
[[nodiscard]] bool ParseArguments(int argc, char** argv, Options& options, bool& help) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" is too short to be an option and so passes as a word, which lets it stand for
    // standard input. A negative target such as -5 does look like an option and ends in the
    // unknown option message unless "--" comes first.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
    } else if (argument == "--") {
      // Only the first "--" is dropped. Everything after it, a second "--" included, is kept as a
      // TARGET or FILE word.
      optionsEnded = true;
    } else if (argument == "--complete") {
    } else if (argument == "--help") {
      // Help returns at once, so later arguments are not checked and a missing TARGET is no error.
      // A wrong argument before it has already ended the parse.
      help = true;
      return true;
    } else if (argument == "--all") {
      options.all = true;
    } else if (argument.rfind("--all=", 0) == 0) {
      const std::optional<std::uint64_t> limit = PositiveCount(std::string_view(argument).substr(6), kMostListed);
      if (!limit) {
        UsageError("--all= takes a count of at least 1 (at most 999999999)");
        return false;
      }
      options.all = true;
      // A plain --all leaves the limit alone, so "--all=5 --all" still lists 5. When a value is
      // given twice, the later one holds.
      options.limit = *limit;
    } else if (argument.rfind("--tolerance=", 0) == 0) {
      options.tolerance = argument.substr(12);
      // Only a blank value is caught here. Whether the text is an amount is decided when the
      // records are read, and a refusal there also gives kBadInput.
      if (Trim(options.tolerance).empty()) {
        UsageError("--tolerance= takes an amount");
        return false;
      }
    } else if (argument.rfind("--steps=", 0) == 0) {
      const std::optional<std::uint64_t> steps = PositiveCount(std::string_view(argument).substr(8), kMostSteps);
      if (!steps) {
        UsageError("--steps= takes a count of at least 1 (at most 1000000000000000000)");
        return false;
      }
      options.steps = *steps;
    } else if (argument.rfind("--min-records=", 0) == 0 || argument.rfind("--max-records=", 0) == 0) {
      // Both prefixes are 14 characters long, so one cut at 14 serves both, and the fourth
      // character tells them apart: "--ma" sets the maximum, "--mi" the minimum.
      const bool most = argument[2] == 'm' && argument[3] == 'a';
      const std::optional<std::uint64_t> records = PositiveCount(std::string_view(argument).substr(14), kMostListed);
      if (!records) {
        UsageError(argument.substr(0, 14) + " takes a count of records of at least 1 (at most 999999999)");
        return false;
      }
      (most ? options.maxRecords : options.minRecords) = *records;
    } else if (argument.rfind("--nearest=", 0) == 0) {
      const std::optional<std::uint64_t> count = PositiveCount(std::string_view(argument).substr(10), kMostNearest);
      if (!count) {
        UsageError("--nearest= takes a count of at least 1 (at most 1000)");
        return false;
      }
      options.nearest = *count;
    } else if (argument.rfind("--targets=", 0) == 0) {
      options.targets = argument.substr(10);
      if (options.targets.empty()) {
        UsageError("--targets= takes a file of targets, one amount a line");
        return false;
      }
    } else if (argument.rfind("--order=", 0) == 0) {
      const std::string order = argument.substr(8);
      if (order == "seq") options.order = ListingOrder::kLastRecord;
      else if (order == "fewest") options.order = ListingOrder::kFewest;
      else {
        UsageError("unknown order " + Shown(order) + " (seq or fewest)");
        return false;
      }
    } else if (argument.rfind("--format=", 0) == 0) {
      const std::string format = argument.substr(9);
      if (format == "text") options.format = Format::kText;
      else if (format == "csv") options.format = Format::kCsv;
      else if (format == "json") options.format = Format::kJson;
      else {
        UsageError("unknown format " + Shown(format) + " (text, csv or json)");
        return false;
      }
    } else {
      UsageError(cli::UnknownOptionProblem(argument, cli::Mode::kComplete));
      return false;
    }
  }
  // Compared only after the loop because the two bounds may come in either order. Equal bounds are
  // fine and ask for exactly that many records.
  if (options.minRecords > options.maxRecords) {
    UsageError("--min-records=" + std::to_string(options.minRecords) + " is above --max-records=" +
               std::to_string(options.maxRecords) + ": no combination could keep both");
    return false;
  }
  // This branch must return before the check of positional words below, which would call the
  // TARGET missing when the only word, or none, is the records' FILE.
  if (!options.targets.empty()) {
    // The targets come from their file: what is left is the records' file.
    if (options.all || options.nearest != 0 || options.order != ListingOrder::kLastRecord) {
      UsageError("--targets= takes no --all, --nearest or --order: each target gets one combination");
      return false;
    }
    if (positional.size() > 1) {
      UsageError("with --targets= only the records' FILE may follow");
      return false;
    }
    if (positional.size() == 1) options.file = positional[0];
    // Standard input can be read to its end only once, so it cannot supply both lists. The file is
    // "-" by default too, so "--targets=-" with no FILE is refused as well.
    if (options.targets == "-" && options.file == "-") {
      UsageError("--targets=- reads the targets from standard input, so the records need their FILE");
      return false;
    }
    return true;
  }
  const std::string problem = cli::PositionalProblem(positional, optionsEnded);
  if (!problem.empty()) {
    UsageError(problem);
    return false;
  }
  // PositionalProblem returned nothing, so there are one or two words and the first exists.
  options.target = positional[0];
  if (positional.size() == 2) options.file = positional[1];
  return true;
}

// A JSON string of our own words or of amounts: quotes, backslashes and
// control bytes escaped.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The character follows its backslash unchanged, which is right only for the quote and the
      // backslash; control bytes need the longer form below.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + '"';
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// True when the search ran to its end: nothing was cut short by the step
// limit or a cancel. (A capped count is by design and says so itself.)
bool Complete(const CompleteResult& result) {
  // The outcome alone is not enough: a result that found combinations but carries a note was cut
  // short, and counts as incomplete.
  return (result.outcome == CompleteOutcome::kFound || result.outcome == CompleteOutcome::kNone) &&
         result.note.empty();
}

// Why a search stopped early, for standard error and JSON's "reason".
std::string StopReason(const std::string& note) { return note.empty() ? std::string("the search stopped") : note; }

// Which rule chose what is listed: the single pick's, or the listing order.
std::string RuleText(const CompleteResult& result, const Options& options) {
  // Without --all the search itself reports which rule picked its one combination; with it, the
  // rule follows from the order asked for.
  if (!options.all) return RuleName(result.rule);
  return options.order == ListingOrder::kFewest ? "fewest records first" : "listing order";
}

// `unfinished`, when not empty, says what else was asked for and not done
// (the nearest totals), which marks the output incomplete too.
void WriteJson(const AmountSet& set, const CompleteResult& result, const Options& options,
               const std::string& unfinished) {
  // Builds the whole object in one string and writes it as a single line. "found" follows from the
  // combinations listed, not from the outcome, so a search that gave up after finding some says
  // both found and incomplete.
  const bool all = options.all;
  std::string out = "{\"found\": ";
  out += Bool(!result.combinations.empty());
  out += ", \"complete\": ";
  out += Bool(Complete(result) && unfinished.empty());
  // There is one "reason" field, so the search's own early stop takes precedence over the
  // unfinished nearest totals.
  if (!Complete(result)) out += ", \"reason\": " + JsonString(StopReason(result.note));
  else if (!unfinished.empty()) out += ", \"reason\": " + JsonString(unfinished);
  out += ", \"rule\": " + JsonString(RuleText(result, options));
  if (!result.ruleNote.empty()) out += ", \"rule_note\": " + JsonString(result.ruleNote);
  out += ", \"method\": " + JsonString(MethodName(result.method));
  out += ", \"combinations\": [";
  for (std::size_t c = 0; c < result.combinations.size(); ++c) {
    if (c != 0) out += ", ";
    const std::vector<int>& combination = result.combinations[c];
    // Seqs are written as bare numbers but the total as a string, which keeps its decimal places
    // from being read back as a rounded floating-point number.
    out += "{\"seqs\": [" + SeqsText(set, combination, ", ") +
           "], \"total\": " + JsonString(FormatAmount(CombinationTotal(set, combination), set.scale)) + "}";
  }
  out += "]";
  if (all) {
    // Only a listing counts; without one, nothing says how many exist.
    out += ", \"count\": ";
    AppendDecimal(out, static_cast<std::int64_t>(result.count));
    out += ", \"count_capped\": ";
    out += Bool(result.countCapped);
    out += ", \"more\": ";
    out += Bool(result.more);
  } else {
    out += ", \"listed\": ";
    AppendDecimal(out, static_cast<std::int64_t>(result.combinations.size()));
  }
  out += '}';
  cli::WriteLine(out);
}

void WriteCsv(const AmountSet& set, const CompleteResult& result, const Options& options) {
  cli::WriteLine("combination,records,seqs,nums,total,rule,complete");
  // The rule and the completeness belong to the whole result, so they are built once and repeated
  // on each row. With no combinations only the header is written, and the exit status tells
  // whether the search finished.
  const std::string tail = ',' + RuleText(result, options) + ',' + Bool(Complete(result));
  for (std::size_t c = 0; c < result.combinations.size(); ++c) {
    const std::vector<int>& combination = result.combinations[c];
    std::string row = Decimal(static_cast<std::int64_t>(c + 1)) + ',' +
                      Decimal(static_cast<std::int64_t>(combination.size())) + ',' + SeqsText(set, combination) + ',' +
                      NumsText(set, combination);  // amounts hold no comma, quote or blank
    cli::WriteLine(row + ',' + FormatAmount(CombinationTotal(set, combination), set.scale) + tail);
  }
}

// True when the nearest totals' search ran to its end.
bool Complete(const NearestResult& nearest) {
  return nearest.outcome == CompleteOutcome::kFound || nearest.outcome == CompleteOutcome::kNone;
}

// The nearest totals when nothing is within the tolerance, in the format
// asked for; a search that stopped early writes those it found, marked
// incomplete as a listing is (`asked` is how many were wanted).
void WriteNearest(const AmountSet& set, const NearestResult& nearest, std::size_t asked, Format format) {
  // The difference is shown without its sign; `side` carries the sign as a word. A total 0.05
  // under the target reads as 0.05 and "below".
  auto difference = [&](const NearTotal& near) {
    return FormatAmount(near.difference < 0 ? -near.difference : near.difference, set.scale);
  };
  auto side = [](const NearTotal& near) { return near.difference < 0 ? "below" : "above"; };
  const bool complete = Complete(nearest);
  switch (format) {
    case Format::kText:
      for (const NearTotal& near : nearest.totals)
        cli::WriteLine(CombinationLine(set, near.combination) + " (" + difference(near) + " " + side(near) + ")");
      cli::WriteLine(NearestSummaryLine(set, nearest, asked));
      break;
    case Format::kCsv:
      // The columns differ from those of WriteCsv: the nearest totals add a difference and a side,
      // and the rule is taken per row because each total has its own.
      cli::WriteLine("nearest,records,seqs,nums,total,difference,side,rule,complete");
      for (std::size_t i = 0; i < nearest.totals.size(); ++i) {
        const NearTotal& near = nearest.totals[i];
        std::string row = Decimal(static_cast<std::int64_t>(i + 1)) + ',' +
                          Decimal(static_cast<std::int64_t>(near.combination.size())) + ',' +
                          SeqsText(set, near.combination) + ',' + NumsText(set, near.combination);
        cli::WriteLine(row + ',' + FormatAmount(near.total, set.scale) + ',' + difference(near) + ',' + side(near) +
                       ',' + RuleName(near.rule) + ',' + Bool(complete));
      }
      break;
    case Format::kJson: {
      // "found" can be fixed to false because Run comes here only when the search's outcome is
      // that no combination exists within the tolerance.
      std::string out = "{\"found\": false, \"complete\": ";
      out += Bool(complete);
      if (!complete) out += ", \"reason\": " + JsonString(StopReason(nearest.note));
      out += ", \"nearest\": [";
      for (std::size_t i = 0; i < nearest.totals.size(); ++i) {
        const NearTotal& near = nearest.totals[i];
        if (i != 0) out += ", ";
        out += "{\"seqs\": [" + SeqsText(set, near.combination, ", ") +
               "], \"total\": " + JsonString(FormatAmount(near.total, set.scale)) +
               ", \"difference\": " + JsonString(difference(near)) + ", \"side\": " + JsonString(side(near)) +
               ", \"rule\": " + JsonString(RuleName(near.rule)) + "}";
      }
      cli::WriteLine(out + "]}");
      break;
    }
  }
}

// The assignment of many targets: each target with its records or
// "unmatched", then the records left over, in the format asked for.
void WriteAssignment(const TargetSet& set, const AssignmentResult& assignment, Format format) {
  const AmountSet& records = set.records;
  // Only kFound counts as proven here, unlike in Complete, where kNone also means a finished
  // search. An assignment that matches nothing can still be proven; RunTargets then tells it by
  // its count of matches.
  const bool proven = assignment.outcome == CompleteOutcome::kFound;
  auto target = [&](std::size_t t) { return FormatAmount(set.targets[t], records.scale); };
  switch (format) {
    case Format::kText:
      // Targets, their line numbers and their combinations share the index t, so the output keeps
      // the order of the set's targets. An empty combination marks an unmatched target.
      for (std::size_t t = 0; t < set.targets.size(); ++t) cli::WriteLine(AssignmentLine(set, assignment, t));
      cli::WriteLine(LeftOverLine(records, assignment.leftOver));
      cli::WriteLine(AssignmentSummaryLine(set.targets.size(), assignment));
      break;
    case Format::kCsv:
      cli::WriteLine("line,target,records,seqs,nums,total,status,proven");
      for (std::size_t t = 0; t < set.targets.size(); ++t) {
        const std::vector<int>& c = assignment.combinations[t];
        // An unmatched target keeps its row with 0 records and an empty total, so the total is not
        // mistaken for a sum of zero and each row has the same eight columns.
        std::string row = Decimal(set.seqs[t]) + ',' + target(t) + ',' + Decimal(static_cast<std::int64_t>(c.size())) +
                          ',' + SeqsText(records, c) + ',' + NumsText(records, c) + ',' +
                          (c.empty() ? std::string() : FormatAmount(CombinationTotal(records, c), records.scale)) + ',' +
                          (c.empty() ? "unmatched" : "matched") + ',' + Bool(proven);
        cli::WriteLine(row);
      }
      for (int i : assignment.leftOver) {
        const auto at = static_cast<std::size_t>(i);
        // A left-over record belongs to no target, so the line and target columns stay empty and
        // the record count is 1. The index from `leftOver` picks its seq, text and value from
        // parallel arrays.
        cli::WriteLine(",,1," + Decimal(records.seqs[at]) + ',' + records.texts[at] + ',' +
                              FormatAmount(records.values[at], records.scale) + ",left over," + Bool(proven));
      }
      break;
    case Format::kJson: {
      std::string out = "{\"complete\": ";
      out += Bool(proven);
      if (!proven) out += ", \"reason\": " + JsonString(assignment.note);
      out += ", \"targets\": " + Decimal(static_cast<std::int64_t>(set.targets.size()));
      out += ", \"matched\": " + Decimal(static_cast<std::int64_t>(assignment.matched));
      out += ", \"records\": " + Decimal(static_cast<std::int64_t>(assignment.records));
      out += ", \"assignment\": [";
      for (std::size_t t = 0; t < set.targets.size(); ++t) {
        const std::vector<int>& c = assignment.combinations[t];
        if (t != 0) out += ", ";
        out += "{\"line\": " + Decimal(set.seqs[t]) + ", \"target\": " + JsonString(target(t));
        // An unmatched target gets a null and no "total" key, so readers must test "seqs" before
        // they ask for the total.
        if (c.empty()) out += ", \"seqs\": null}";
        else
          out += ", \"seqs\": [" + SeqsText(records, c, ", ") + "], \"total\": " +
                 JsonString(FormatAmount(CombinationTotal(records, c), records.scale)) + "}";
      }
      out += "], \"left_over\": [" + SeqsText(records, assignment.leftOver, ", ") + "]}";
      cli::WriteLine(out);
      break;
    }
  }
}

// The run for --targets=. ParseArguments has refused --all, --nearest and --order by now, so only
// the steps and the record bounds are handed on.
[[nodiscard]] int RunTargets(const Options& options) {
  std::optional<std::string> targetText = cli::ReadInput(options.targets);
  if (!targetText) return kBadInput;
  const std::vector<std::string> targetLines = SplitLines(*targetText);
  std::optional<std::string> recordText = cli::ReadInput(options.file);
  if (!recordText) return kBadInput;
  const std::vector<std::string> recordLines = SplitLines(*recordText);
  // The records come first here and the targets second, the reverse of the order in which they
  // were read. Both are lists of lines, so swapping them would still compile.
  const Result<TargetSet> reading = ReadTargets(recordLines, targetLines, options.tolerance);
  if (!reading) {
    cli::WriteMessage(reading.error().message);
    return kBadInput;
  }
  const TargetSet& set = *reading;
  CompleteOptions searchOptions;
  // Left untouched when no --steps= was given, since a 0 written here would replace the search's
  // own limit.
  if (options.steps != 0) searchOptions.stepLimit = options.steps;
  searchOptions.minRecords = options.minRecords;
  searchOptions.maxRecords = options.maxRecords;
  const AssignmentResult assignment =
      FindAssignment(set.records.values, set.targets, set.records.tolerance, searchOptions);
  const bool proven = assignment.outcome == CompleteOutcome::kFound;
  if (!proven) cli::WriteMessage("targetsum-cli: " + assignment.note);
  WriteAssignment(set, assignment, options.format);
  // Flushed before the status is chosen: a failed write throws, so the run cannot report 0 or 1
  // for output that did not get out.
  cli::FlushOutput();
  // Tested before the count of matches, so an assignment not proven best gives 3 even when it
  // matched targets and has been written.
  if (!proven) return kFailure;
  return assignment.matched == 0 ? kNone : kFound;
}

[[nodiscard]] int Run(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!ParseArguments(argc, argv, options, help)) return kBadInput;
  if (help) {
    // The result of fputs need not be looked at, because FlushOutput also checks the stream's
    // error flag and throws if this write failed.
    std::fputs(CompleteHelpText().c_str(), stdout);
    cli::FlushOutput();
    return kFound;
  }
  if (!options.targets.empty()) return RunTargets(options);
  std::optional<std::string> input = cli::ReadInput(options.file);
  if (!input) return kBadInput;
  std::string& text = *input;
  const std::vector<std::string> lines = SplitLines(text);
  // The lines own their characters, so the input's text is no longer needed. Assigning a fresh
  // string gives up its buffer, where clear() would usually keep it through the whole search.
  text = std::string();
  const Result<AmountSet> reading = ReadAmounts(lines, options.target, options.tolerance);
  if (!reading) {
    cli::WriteMessage(reading.error().message);
    return kBadInput;
  }
  const AmountSet& set = *reading;

  CompleteOptions searchOptions;
  searchOptions.all = options.all;
  searchOptions.limit = options.limit;
  // The count must be able to reach the number of combinations to list. With --all=N the cap
  // becomes N if its default is lower, and otherwise keeps the default.
  searchOptions.countCap = std::max<std::uint64_t>(searchOptions.countCap, options.limit);
  if (options.steps != 0) searchOptions.stepLimit = options.steps;
  searchOptions.minRecords = options.minRecords;
  searchOptions.maxRecords = options.maxRecords;
  searchOptions.order = options.order;
  const CompleteResult result = FindCombinations({set.values, set.target, set.tolerance}, searchOptions);
  // A search that gave up says so on standard error and by its status in
  // every format; JSON and CSV also carry it in their own fields.
  const bool complete = Complete(result);
  if (!complete) cli::WriteMessage("targetsum-cli: " + StopReason(result.note));

  std::string nearestProblem;  // the nearest totals were asked for and not listed
  // Nearest totals make sense only once it is known that nothing lies within the tolerance, so a
  // search with any other outcome skips them.
  if (result.outcome == CompleteOutcome::kNone && options.nearest != 0) {
    try {
      const NearestResult nearest =
          FindNearest({set.values, set.target, set.tolerance}, searchOptions, options.nearest);
      // One that stopped early still writes the totals it found.
      const bool nearestComplete = Complete(nearest);
      if (!nearestComplete) cli::WriteMessage("targetsum-cli: " + StopReason(nearest.note));
      // This takes the place of the ordinary output: the return below skips the switch, so a run
      // writes either the nearest totals or the search's result. A failed write is a WriteFailure,
      // which the handler below does not catch, so it still ends the run.
      WriteNearest(set, nearest, options.nearest, options.format);
      cli::FlushOutput();
      // Even with nearest totals listed the status is 1, because no combination reaches the target
      // within the tolerance.
      return nearestComplete ? kNone : kFailure;
    } catch (const CapacityError& error) {
      // Without the nearest totals the search's own answer still stands:
      // it is shown, and the status says that not all was done.
      nearestProblem = error.what();
      cli::WriteMessage("targetsum-cli: " + nearestProblem);
    }
  }
  switch (options.format) {
    case Format::kText:
      for (const std::vector<int>& combination : result.combinations)
        cli::WriteLine(CombinationLine(set, combination));
      cli::WriteLine(SummaryLine(set, result, options.all));
      break;
    case Format::kCsv:
      WriteCsv(set, result, options);
      break;
    case Format::kJson:
      WriteJson(set, result, options, nearestProblem);
      break;
  }
  cli::FlushOutput();
  // Incompleteness is tested first, so a search that gave up returns 3 even if it listed
  // combinations, and a script can take 0 or 1 as a finished answer.
  if (!complete || !nearestProblem.empty()) return kFailure;
  return result.combinations.empty() ? kNone : kFound;
}

}  // namespace

std::string CompleteHelpText() {
  return std::string(kUsage) + kHelpBody;
}

const char* CompleteHelpPointer() {
  return "  --complete the complete search: every combination, exactly, with cents,\n"
         "             credit notes, record bounds and many targets\n"
         "             (targetsum-cli --complete --help)\n";
}

// Stops at "--" just as ParseArguments does, so a file named --complete can be passed after it
// without choosing this mode. Only the exact word counts, at any place before that.
bool IsCompleteCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") return false;
    if (argument == "--complete") return true;
  }
  return false;
}

int RunCompleteCommand(int argc, char** argv) {
  // Exceptions that leave Run, such as a failed write or memory running out, become a message and
  // kFailureStatus here instead of ending the process.
  return cli::RunReportingFailures(Run, argc, argv);
}

}  // namespace targetsum
