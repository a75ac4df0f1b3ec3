#include "base/batch_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Batched reads are a Linux facility; elsewhere every file is read the plain way.
#if defined(__linux__) && __has_include(<linux/io_uring.h>)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <linux/io_uring.h>
#include <sys/syscall.h>
#define LZK_HAVE_IO_URING 1
#endif

namespace lzk {

#ifdef LZK_HAVE_IO_URING

// The submission and completion rings of one io_uring instance, with a table
// of kBatch registered file slots: file k of a batch is opened into slot k and
// read from it; opening the next file into a slot closes the one before, and
// closing the ring closes the rest. Such files never enter the process's
// descriptor table.
struct BatchReader::Ring {
  int fd = -1;
  io_uring_params params{};
  void* sq_map = nullptr;
  size_t sq_map_len = 0;
  void* cq_map = nullptr;
  size_t cq_map_len = 0;
  io_uring_sqe* sqes = nullptr;
  size_t sqes_len = 0;
  unsigned *sq_tail = nullptr, *sq_mask = nullptr, *sq_array = nullptr;
  unsigned *cq_head = nullptr, *cq_tail = nullptr, *cq_mask = nullptr;
  io_uring_cqe* cqes = nullptr;

  ~Ring() {
    if (sqes) ::munmap(sqes, sqes_len);
    if (cq_map && cq_map != sq_map) ::munmap(cq_map, cq_map_len);
    if (sq_map) ::munmap(sq_map, sq_map_len);
    if (fd >= 0) ::close(fd);
  }

  bool open(unsigned entries) {
    fd = static_cast<int>(::syscall(__NR_io_uring_setup, entries, &params));
    if (fd < 0) return false;
    sq_map_len = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cq_map_len = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool single = params.features & IORING_FEAT_SINGLE_MMAP;
    if (single) sq_map_len = cq_map_len = std::max(sq_map_len, cq_map_len);
    sq_map = ::mmap(nullptr, sq_map_len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQ_RING);
    if (sq_map == MAP_FAILED) {
      sq_map = nullptr;
      return false;
    }
    if (single) {
      cq_map = sq_map;
    } else {
      cq_map = ::mmap(nullptr, cq_map_len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_CQ_RING);
      if (cq_map == MAP_FAILED) {
        cq_map = nullptr;
        return false;
      }
    }
    sqes_len = params.sq_entries * sizeof(io_uring_sqe);
    void* s = ::mmap(nullptr, sqes_len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
    if (s == MAP_FAILED) return false;
    sqes = static_cast<io_uring_sqe*>(s);
    auto* sq = static_cast<char*>(sq_map);
    auto* cq = static_cast<char*>(cq_map);
    sq_tail = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
    sq_mask = reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    sq_array = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    cq_head = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
    cq_tail = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
    cq_mask = reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    // Empty slots, one per file of a batch.
    int empty[kBatch];
    for (int& e : empty) e = -1;
    return ::syscall(__NR_io_uring_register, fd, IORING_REGISTER_FILES, empty, kBatch) == 0;
  }

  io_uring_sqe* next_sqe(unsigned& tail) {
    const unsigned at = tail & *sq_mask;
    io_uring_sqe* s = &sqes[at];
    std::memset(s, 0, sizeof *s);
    sq_array[at] = at;
    ++tail;
    return s;
  }

  // Submits what was queued up to `tail` and waits for `expect` completions,
  // handing each to fn(user_data, res). False when the kernel refused.
  template <typename Fn>
  bool run(unsigned tail, unsigned submit, unsigned expect, Fn&& fn) {
    __atomic_store_n(sq_tail, tail, __ATOMIC_RELEASE);
    unsigned seen = 0;
    while (seen < expect) {
      const long r = ::syscall(__NR_io_uring_enter, fd, submit, expect - seen, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        if (submit) return false;  // nothing was taken: the caller reads the plain way
      } else {
        submit -= std::min<unsigned>(submit, static_cast<unsigned>(r));
      }
      unsigned head = *cq_head;
      const unsigned ctail = __atomic_load_n(cq_tail, __ATOMIC_ACQUIRE);
      for (; head != ctail; ++head, ++seen) {
        const io_uring_cqe& c = cqes[head & *cq_mask];
        fn(c.user_data, c.res);
      }
      __atomic_store_n(cq_head, head, __ATOMIC_RELEASE);
      if (r < 0 && seen < expect) return false;
    }
    return true;
  }
};

#else

struct BatchReader::Ring {};

#endif

BatchReader::BatchReader(int dir_fd, std::uintmax_t limit, bool batched)
    : dir_fd_(dir_fd), limit_(limit), plain_(new ReadBuffer[kBatch]) {
#ifdef LZK_HAVE_IO_URING
  // LZK_IO_URING=0 reads the plain way, as on systems without io_uring
  // (for comparing the two paths, and a way out should a kernel misbehave).
  const char* env = std::getenv("LZK_IO_URING");
  if (env && std::strcmp(env, "0") == 0) batched = false;
  if (batched) {
    auto ring = std::make_unique<Ring>();
    if (ring->open(4 * kBatch)) {
      ring_ = std::move(ring);
      slots_.reset(new char[kBatch * kSlotBytes]);  // not zeroed: only what a read wrote is looked at
    }
  }
#else
  (void)batched;
#endif
}

BatchReader::~BatchReader() = default;

void BatchReader::read_plain(File& f, size_t slot) {
  try {
    f.bytes = read_file_at(dir_fd_, f.name, plain_[slot], limit_);
    f.error.reset();
  } catch (const FileError& e) {
    f.bytes = {};
    f.error = e.what();
  }
}

void BatchReader::read(File* files, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    files[k].bytes = {};
    files[k].error.reset();
  }
#ifdef LZK_HAVE_IO_URING
  if (ring_ && n > 0) {
    // Per file: open into its slot, then (linked: only once the open worked)
    // read up to a slot's size from it. user_data = file * 2 + step.
    unsigned tail = *ring_->sq_tail;
    for (size_t k = 0; k < n; ++k) {
      io_uring_sqe* o = ring_->next_sqe(tail);
      o->opcode = IORING_OP_OPENAT;
      o->fd = dir_fd_;
      o->addr = reinterpret_cast<uint64_t>(files[k].name);
      // O_NONBLOCK: a FIFO in place of a file gives nothing instead of a wait.
      // (A file in a slot is never inherited by a child: no O_CLOEXEC needed.)
      o->open_flags = O_RDONLY | O_NONBLOCK;
      o->file_index = static_cast<uint32_t>(k + 1);
      o->flags = IOSQE_IO_LINK;
      o->user_data = k * 2;
      io_uring_sqe* r = ring_->next_sqe(tail);
      r->opcode = IORING_OP_READ;
      r->fd = static_cast<int>(k);
      r->flags = IOSQE_FIXED_FILE;
      r->addr = reinterpret_cast<uint64_t>(slots_.get() + k * kSlotBytes);
      r->len = static_cast<uint32_t>(kSlotBytes);
      r->off = 0;
      r->user_data = k * 2 + 1;
    }
    int open_err[kBatch] = {};
    int read_res[kBatch];
    for (size_t k = 0; k < n; ++k) read_res[k] = -ECANCELED;
    const bool ok = ring_->run(tail, static_cast<unsigned>(2 * n), static_cast<unsigned>(2 * n),
                               [&](uint64_t data, int res) {
                                 const size_t k = static_cast<size_t>(data / 2);
                                 if (k >= n) return;
                                 if (data % 2 == 0) {
                                   if (res < 0) open_err[k] = -res;
                                 } else {
                                   read_res[k] = res;
                                 }
                               });
    if (ok) {
      for (size_t k = 0; k < n; ++k) {
        File& f = files[k];
        const int res = read_res[k];
        if (open_err[k] == EINVAL) {
          // A kernel without opening into slots: plain reads from now on.
          ring_.reset();
          for (size_t j = k; j < n; ++j) read_plain(files[j], j);
          return;
        }
        if (open_err[k]) {
          f.error = describe_errno(open_err[k]);
        } else if (res < 0 && res != -ECANCELED) {
          f.error = describe_errno(-res);
        } else if (res < 0 || static_cast<size_t>(res) >= kSlotBytes) {
          read_plain(f, k);  // larger than a slot (or not read): the plain way
        } else if (static_cast<std::uintmax_t>(res) > limit_) {
          read_plain(f, k);  // gives the limit's error text
        } else {
          f.bytes = std::string_view(slots_.get() + k * kSlotBytes, static_cast<size_t>(res));
        }
      }
      return;
    }
    // The kernel refused the batch: read it the plain way, and every later one.
    ring_.reset();
  }
#endif
  for (size_t k = 0; k < n; ++k) read_plain(files[k], k);
}

}  // namespace lzk
