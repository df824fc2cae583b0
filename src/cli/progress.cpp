/*
 * Draws one line on the terminal and keeps overwriting it in place. The run updates ProgressState
 * and the session's counters; Tick reads them, at most once per interval, and Draw composes the
 * text, fits it to the width and writes it after a carriage return. Clear blanks the line and must
 * come before other output to that terminal.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

namespace tandrel::cli {

namespace {

constexpr std::int64_t kRedrawMs = 100;  // the line at most ten times a second
// A file compared for longer than this gets its own percentage.
constexpr std::int64_t kLongFileMs = 1000;

// 65000 ms gives "1:05" and 3725000 ms gives "1:02:05".
std::string Elapsed(std::int64_t ms) {
  const std::int64_t s = ms / 1000;
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  }
  return buf;
}

}  // namespace

std::string HumanBytes(std::uint64_t n) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB"};
  if (n < 1000) return std::to_string(n) + " B";
  double v = static_cast<double>(n);
  int u = 0;
  // Stops at 999.5 rather than 1000 because "%.0f" would round up to four figures: 999700 bytes
  // become "1.00 MB", not "1000 kB". The limits 9.995 and 99.95 below do the same for the
  // decimals.
  while (v >= 999.5 && u < 5) {
    v /= 1000;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf,
                v < 9.995   ? "%.2f %s"
                : v < 99.95 ? "%.1f %s"
                            : "%.0f %s",
                v, kUnits[u]);
  return buf;
}

// The session, state and texts are held by reference and must outlive the line. Elapsed time and
// rate count from this construction.
ProgressLine::ProgressLine(CliEnv& env, const run::Session& s, const ProgressState& d,
                           const text::Catalogue& t)
    : env_(env), s_(s), d_(d), t_(t), enabled_(env.IsTerminal(Stream::Err)), start_(env.NowMs()) {}

void ProgressLine::Tick() {
  if (!enabled_) return;
  const std::int64_t now = env_.NowMs();
  // The running count identifies the file, so equal names stay apart. This comes before the redraw
  // limit, or a file's start would be noted late.
  if (d_.files != file_seen_) {
    file_seen_ = d_.files;
    file_start_ = now;
  }
  if (drawn_ && now - last_ < kRedrawMs) return;
  drawn_ = true;
  last_ = now;
  Draw(now);
}

void ProgressLine::Clear() {
  // With shown_ back at 0, the next Draw writes even an unchanged line.
  if (shown_ == 0) return;
  std::string out = "\r";
  out.append(static_cast<std::size_t>(shown_), ' ');
  out += '\r';
  env_.Write(Stream::Err, out);
  shown_ = 0;
}

void ProgressLine::Draw(std::int64_t now) {
  std::string prefix;
  std::string tail;
  if (d_.removing) {
    prefix = Printable(d_.folder_status, false) + "  ";
    tail = Printable(d_.folder_path, false);
  } else {
    const std::int64_t ms = std::max<std::int64_t>(now - start_, 0);
    prefix = std::string(t_.cli_progress_checked) + std::to_string(d_.FilesDone());
    const std::int32_t differ = s_.counters.missing + s_.counters.different;
    if (differ != 0) prefix += std::string(t_.cli_progress_differ) + std::to_string(differ);
    if (s_.counters.read_errors + s_.counters.unchecked != 0)
      prefix += std::string(t_.cli_progress_trouble) +
                std::to_string(s_.counters.read_errors + s_.counters.unchecked);
    prefix += "  " + HumanBytes(bytes_);
    // No rate in the first second, which also keeps the divisor from being zero.
    if (ms >= 1000)
      prefix += "  " + HumanBytes(bytes_ * 1000 / static_cast<std::uint64_t>(ms)) + "/s";
    prefix += "  " + Elapsed(ms) + "  ";
    // progress_max is 0 when a check begins, so this test also guards the division.
    if (d_.progress_max > 3 && now - file_start_ >= kLongFileMs) {
      prefix += std::to_string(
                    std::clamp<std::int64_t>(d_.progress_value * 100 / d_.progress_max, 0, 100)) +
                "% ";
    }
    tail = Printable(d_.folder, false);
    tail += Printable(d_.file, false);
  }
  int columns = env_.TerminalColumns();
  if (columns <= 0) columns = 80;
  // One column spare: a line that fills the last column wraps on some terminals.
  const std::string line = FitLine(prefix, tail, columns - 1);
  if (shown_ > 0 && line == last_line_) return;
  const int width = DisplayWidth(line);
  std::string out = "\r";
  out += line;
  // Blanks cover what a longer line left behind: after 60 columns, a line of 50 gets 10 of them.
  // shown_ then stays at 60, the widest since the last Clear, so that Clear wipes it all.
  if (width < shown_) out.append(static_cast<std::size_t>(shown_ - width), ' ');
  env_.Write(Stream::Err, out);
  shown_ = std::max(width, shown_);
  last_line_ = line;
}

}  // namespace tandrel::cli
