#include "imaging/thumbnail_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

#include "imaging/file_snapshot.h"
#include "imaging/siphash.h"
#include "imaging/supported_formats.h"
#include "imaging/thumbnail.h"
#include "platform/data_dirs.h"
#include "platform/os_error.h"
#include "recent_items/bookmarks.h"

namespace pelura {
namespace fs = std::filesystem;
namespace {

constexpr const char* NO_DATA_FOLDER_TEXT = "the application data folder is unknown: neither XDG_DATA_HOME nor HOME is set";

std::uint64_t modified_ms_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_size == b.st_size &&
         a.st_ino == b.st_ino;
}

// Each invalid byte becomes U+FFFD.
std::string lossy_utf8(const std::string& in) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len = 0;
    std::uint32_t cp = 0, min = 0;
    if (c < 0x80) len = 1, cp = c;
    else if ((c & 0xe0) == 0xc0) len = 2, cp = c & 0x1f, min = 0x80;
    else if ((c & 0xf0) == 0xe0) len = 3, cp = c & 0x0f, min = 0x800;
    else if ((c & 0xf8) == 0xf0) len = 4, cp = c & 0x07, min = 0x10000;
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) ok = false;
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    if (ok && len > 1 && (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
  return out;
}

std::optional<std::string> create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_error_text(ec);
  return std::nullopt;
}

// Written under a temporary name in the same folder and renamed into place,
// so a reader never sees a partly written thumbnail.
std::optional<std::string> write_cache_file(const fs::path& target, const ImageBytes& bytes) {
  static std::atomic<unsigned> counter{0};
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                                std::to_string(::getpid()) + "-" + std::to_string(counter++));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return os_error_text(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return os_error_text(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return os_error_text(err);
  }
  return std::nullopt;
}

// The counted files of the folder in listing order, or the listing's error.
std::variant<std::vector<fs::directory_entry>, std::string> counted_files(const fs::path& folder) {
  std::vector<fs::directory_entry> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return os_error_text(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return os_error_text(ec);
    fs::file_status st = it->symlink_status(ec);
    if (ec) return os_error_text(ec);
    if (st.type() == fs::file_type::regular) files.push_back(*it);
  }
  if (ec) return os_error_text(ec);
  return files;
}

bool folder_exists(const fs::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0;
}

ThumbnailCacheStats stats_of(const fs::path& folder) {
  ThumbnailCacheStats stats;
  auto usage = thumbnail_cache_usage(folder);
  if (auto* e = std::get_if<std::string>(&usage)) {
    stats.error = *e;
    return stats;
  }
  stats.usage = std::get<ThumbnailCacheUsage>(usage);
  stats.path = lossy_utf8(folder.string());
  return stats;
}

}  // namespace

std::uint64_t thumbnail_cache_key(const std::string& path, std::uint32_t max_size, std::uint64_t modified_ms) {
  std::vector<std::uint8_t> input(path.begin(), path.end());
  input.push_back(0xff);
  for (int i = 0; i < 4; ++i) input.push_back(std::uint8_t(max_size >> (8 * i)));
  for (int i = 0; i < 8; ++i) input.push_back(std::uint8_t(modified_ms >> (8 * i)));
  return siphash13(input.data(), input.size());
}

std::string thumbnail_cache_file_name(std::uint64_t key, bool svg_source) {
  return std::to_string(key) + (svg_source ? ".svg" : ".jpg");
}

std::variant<fs::path, std::string> thumbnail_cache_dir() {
  auto data = app_data_dir();
  if (!data) return std::string(NO_DATA_FOLDER_TEXT);
  return *data / "thumbnails";
}

std::variant<ThumbnailCacheUsage, std::string> thumbnail_cache_usage(const fs::path& folder) {
  if (!folder_exists(folder)) return ThumbnailCacheUsage{};
  auto files = counted_files(folder);
  if (auto* e = std::get_if<std::string>(&files)) return *e;
  ThumbnailCacheUsage usage;
  for (const auto& entry : std::get<std::vector<fs::directory_entry>>(files)) {
    std::error_code ec;
    std::uintmax_t size = entry.file_size(ec);
    if (ec) return os_error_text(ec);
    usage.bytes += size;
    usage.count += 1;
  }
  return usage;
}

BytesOutcome decode_thumbnail_cached_blocking(const std::string& path, std::uint32_t max_size) {
  activate_bookmark_for_path(path);
  auto ext = path_extension(path);
  if (!ext) return BytesOutcome::fail("无法识别文件扩展名");
  if (!is_supported_extension(*ext)) return BytesOutcome::fail("不支持的文件格式");

  struct stat source {};
  if (::stat(path.c_str(), &source) != 0) return BytesOutcome::fail(os_error_text(errno));
  const std::uint64_t key = thumbnail_cache_key(path, max_size, modified_ms_of(source));

  auto dir = thumbnail_cache_dir();
  if (auto* e = std::get_if<std::string>(&dir)) return BytesOutcome::fail(*e);
  const fs::path& folder = std::get<fs::path>(dir);
  if (auto e = create_folder(folder)) return BytesOutcome::fail(*e);
  const fs::path file = folder / thumbnail_cache_file_name(key, *ext == "svg");

  struct stat cached {};
  if (::stat(file.c_str(), &cached) == 0) {
    FileSnapshot snap = read_file_snapshot(file.string());
    if (!snap.ok()) return BytesOutcome::fail(snap.error_text());
    return BytesOutcome::ok(std::move(snap.bytes));
  }

  ThumbnailOutcome made = create_thumbnail(path, max_size);
  if (made.is_error()) return BytesOutcome::fail(std::move(made.error));
  if (made.image.bytes.empty()) return BytesOutcome::ok({});
  // A source rewritten while its thumbnail was made is not stored under the
  // old time; the next request makes it again under the new one.
  struct stat after {};
  if (::stat(path.c_str(), &after) == 0 && same_version(source, after))
    if (auto e = write_cache_file(file, made.image.bytes)) return BytesOutcome::fail(*e);
  return BytesOutcome::ok(std::move(made.image.bytes));
}

ThumbnailCacheStats get_thumbnail_cache_stats_blocking() {
  auto dir = thumbnail_cache_dir();
  if (auto* e = std::get_if<std::string>(&dir)) return {{}, {}, *e};
  const fs::path& folder = std::get<fs::path>(dir);
  if (auto e = create_folder(folder)) return {{}, {}, *e};
  return stats_of(folder);
}

ThumbnailCacheStats clear_thumbnail_cache_blocking() {
  auto dir = thumbnail_cache_dir();
  if (auto* e = std::get_if<std::string>(&dir)) return {{}, {}, *e};
  const fs::path& folder = std::get<fs::path>(dir);
  if (folder_exists(folder)) {
    auto files = counted_files(folder);
    if (auto* e = std::get_if<std::string>(&files)) return {{}, {}, *e};
    // unlink never removes a folder, even one that replaced a file meanwhile.
    for (const auto& entry : std::get<std::vector<fs::directory_entry>>(files))
      if (::unlink(entry.path().c_str()) != 0) return {{}, {}, os_error_text(errno)};
  }
  return stats_of(folder);
}

}  // namespace pelura
