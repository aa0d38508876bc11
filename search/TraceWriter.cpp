#include "search/TraceWriter.h"

#include <string_view>

#include "base/Text.h"
#include "search/TraceModel.h"

namespace targetsum {
namespace {

constexpr std::string_view kBlockEnd = "************************************";

}  // namespace

void TraceWriter::CheckFits(std::int32_t target, const UnitSeqs& table, const LineSink& sink, MemoryBudget& budget) {
  if (!sink.RetainsText()) return;
  // A line is about 30 characters before its Seqs, plus the store's own
  // bookkeeping per line.
  const std::uint64_t lines = static_cast<std::uint64_t>(target) + 2;
  const std::uint64_t bytes = lines * 48 + static_cast<std::uint64_t>(table.BytesInUse()) * 3;
  // Growing a store may copy what it holds, so that must fit beside it too.
  if (!budget.CanHold(bytes) || budget.Headroom() < sink.RetainedBytes() / 2)
    throw CapacityError("Target " + Decimal(target) + " needs about " + HumanBytes(bytes) +
                        " of memory for each trace block, more than this machine has free");
}

void TraceWriter::AppendPrefix(std::string& line, std::int64_t k) {
  line.clear();
  AppendTracePrefix(line, k);
}

// Kept up to a size where keeping them costs little.
bool TraceWriter::PreparePrefixes(std::int32_t target) {
  constexpr std::int32_t kCachedUpTo = 1 << 20;
  if (target > kCachedUpTo) return false;
  if (prefixTarget_ == target) return true;
  prefixTarget_ = 0;  // until the prefixes are complete, should this throw
  prefixes_.clear();
  prefixEnds_.clear();
  std::string line;
  for (std::int64_t k = 0; k <= static_cast<std::int64_t>(target) - 2; ++k) {
    AppendPrefix(line, k);
    prefixes_.append(line);
    prefixEnds_.push_back(static_cast<std::uint32_t>(prefixes_.size()));
  }
  prefixTarget_ = target;
  return true;
}

bool TraceWriter::WriteBlock(std::int32_t target, int j, std::span<const std::string> nums, const UnitSeqs& table,
                             LineSink& sink, Poll poll, void* context) {
  std::string& line = line_;
  line.assign("Run No.");
  AppendDecimal(line, j + 1);
  sink.Add(line);
  line.assign("Record: Seq ");
  AppendDecimal(line, j + 1);
  line.append(", Num ");
  line.append(nums[static_cast<std::size_t>(j)]);
  sink.Add(line);

  const std::int64_t last = static_cast<std::int64_t>(target) - 2;
  const bool cached = PreparePrefixes(target);
  std::int64_t nextFilled = table.NextNonEmpty(0);
  for (std::int64_t k = 0; k <= last; ++k) {
    if (cached) {
      const std::size_t begin = k == 0 ? 0 : prefixEnds_[static_cast<std::size_t>(k - 1)];
      line.assign(prefixes_, begin, prefixEnds_[static_cast<std::size_t>(k)] - begin);
    } else {
      AppendPrefix(line, k);
    }
    if (k == nextFilled) {
      for (Seq seq : table.Seqs(k)) {
        AppendDecimal(line, seq);
        line.push_back('(');
        line.append(nums[static_cast<std::size_t>(seq - 1)]);
        line.append(") ");
      }
      nextFilled = table.NextNonEmpty(k + 1);
    } else {
      line.append("Empty");
    }
    sink.Add(line);
    // A block of a large target takes a while; a Cancel should not wait
    // for its end.
    if (poll != nullptr && !poll(context)) return false;
  }
  sink.Add(kBlockEnd);
  return true;
}

}  // namespace targetsum
