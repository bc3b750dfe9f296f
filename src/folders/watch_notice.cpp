/*
 * Formats watcher notices as log lines and passes on those that mean a change.
 * handle_directory_watch_event logs first and filters afterwards, so a notice that signals nothing
 * still leaves its line.
 */
#include "folders/watch_notice.h"

#include <cstdio>

namespace pelura {
namespace {

// Backslashes and quotes get a backslash in front, so a"b becomes "a\"b" and a quote inside a path
// can't be taken for its end.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string quoted_list(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ", ";
    out += quoted(paths[i]);
  }
  out += ']';
  return out;
}
}  // namespace

const char* watch_event_kind_name(WatchEventKind kind) {
  switch (kind) {
    case WatchEventKind::Any: return "Any";
    case WatchEventKind::Access: return "Access";
    case WatchEventKind::Create: return "Create";
    case WatchEventKind::Modify: return "Modify";
    case WatchEventKind::Remove: return "Remove";
    case WatchEventKind::Other: return "Other";
  }
  return "Other";
}

std::string watch_notice_line(const std::string& folder, const WatchNotice& notice) {
  if (const auto* error = std::get_if<WatchError>(&notice)) {
    return "Directory watch error for " + folder + ": WatchError { message: " + quoted(error->message) +
           ", paths: " + quoted_list(error->paths) + " }\n";
  }
  if (const auto* method = std::get_if<WatchMethod>(&notice))
    return "Directory watch for " + folder + ": " + method->description + "\n";
  // The two other alternatives have returned by now, so this get can't throw.
  const auto& event = std::get<WatchEvent>(notice);
  std::string kind = watch_event_kind_name(event.kind);
  // A Create with detail "File" for /p/a.jpg is written as kind=Create(File), paths=["/p/a.jpg"];
  // Any and Other have no parentheses.
  if (event.kind != WatchEventKind::Any && event.kind != WatchEventKind::Other) kind += "(" + event.detail + ")";
  return "Directory watch event for " + folder + ": kind=" + kind + ", paths=" + quoted_list(event.paths) + "\n";
}

bool signals_directory_change(const WatchNotice& notice) {
  const auto* event = std::get_if<WatchEvent>(&notice);
  // get_if gives null for errors and the method line, which therefore never count as a change.
  return event && event->kind != WatchEventKind::Any && event->kind != WatchEventKind::Access;
}

void handle_directory_watch_event(const std::string& folder, const WatchNotice& notice,
                                  const std::function<void()>& emit_changed) {
  std::string line = watch_notice_line(folder, notice);
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (!signals_directory_change(notice)) return;
  try {
    emit_changed();
  } catch (...) {
    // A failed emission changes nothing for the watcher.
  }
}

}  // namespace pelura
