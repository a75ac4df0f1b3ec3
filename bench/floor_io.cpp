// The floors the drops command is measured against: the least any program
// must do to read a folder, or to read it, copy every file to .bak and write
// it back. Plain POSIX calls, one file after another.
//   floor_io read DIR
//   floor_io rewrite DIR
//   floor_io atomic DIR    read, write .bak, write a temporary file and rename
//                          it over the original (what a crash-safe save costs)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static bool read_all(const std::string& path, std::string& buf) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  ::fstat(fd, &st);
  buf.resize(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < buf.size()) {
    ssize_t r = ::read(fd, buf.data() + have, buf.size() - have);
    if (r <= 0) break;
    have += static_cast<size_t>(r);
  }
  ::close(fd);
  buf.resize(have);
  return true;
}

static bool write_all(const std::string& path, const std::string& buf) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, buf.data(), buf.size()) == static_cast<ssize_t>(buf.size());
  return ::close(fd) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_io read|rewrite|atomic DIR\n");
    return 2;
  }
  bool rewrite = std::strcmp(argv[1], "rewrite") == 0;
  bool atomic = std::strcmp(argv[1], "atomic") == 0;
  std::string dir = argv[2];
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 1;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  std::string buf;
  size_t bytes = 0;
  for (const auto& n : names) {
    std::string p = dir + "/" + n;
    if (!read_all(p, buf)) continue;
    bytes += buf.size();
    if (rewrite) {
      write_all(p + ".bak", buf);
      write_all(p, buf);
    } else if (atomic) {
      write_all(p + ".bak", buf);
      write_all(p + ".tmp", buf);
      ::rename((p + ".tmp").c_str(), p.c_str());
    }
  }
  std::printf("files=%zu bytes=%zu\n", names.size(), bytes);
  return 0;
}
