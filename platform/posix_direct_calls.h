#pragma once

// The system calls a request makes, without the C library's wrappers. The wrappers of recv,
// send, read, write and epoll_wait are thread-cancellation points: in a multi-threaded process
// each call first marks its thread cancellable and then back, two atomic operations on the
// thread's control block. No thread of this program is ever cancelled (a worker ends through
// its stop token), so these calls go to the kernel directly; they fail as the wrappers do, -1
// with errno set.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

// Under the sanitizers the wrappers stay: their interceptors check the buffers and see the
// order the descriptors give the threads.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VASK_DIRECT_CALLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VASK_DIRECT_CALLS 0
#endif
#endif
#ifndef VASK_DIRECT_CALLS
#define VASK_DIRECT_CALLS 1
#endif

namespace vask::direct {

#if VASK_DIRECT_CALLS

inline long Recv(int fd, void* buffer, std::size_t size, int flags) {
  return ::syscall(SYS_recvfrom, fd, buffer, size, flags, nullptr, nullptr);
}

inline long Send(int fd, const void* bytes, std::size_t size, int flags) {
  return ::syscall(SYS_sendto, fd, bytes, size, flags, nullptr, 0);
}

inline long Read(int fd, void* buffer, std::size_t size) {
  return ::syscall(SYS_read, fd, buffer, size);
}

inline long Write(int fd, const void* bytes, std::size_t size) {
  return ::syscall(SYS_write, fd, bytes, size);
}

// epoll_pwait without a signal mask is epoll_wait, and is there on every architecture.
inline int EpollWait(int epoll, epoll_event* events, int room, int timeoutMs) {
  return static_cast<int>(
      ::syscall(SYS_epoll_pwait, epoll, events, room, timeoutMs, nullptr, _NSIG / 8));
}

#else

inline long Recv(int fd, void* buffer, std::size_t size, int flags) {
  return ::recv(fd, buffer, size, flags);
}

inline long Send(int fd, const void* bytes, std::size_t size, int flags) {
  return ::send(fd, bytes, size, flags);
}

inline long Read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

inline long Write(int fd, const void* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}

inline int EpollWait(int epoll, epoll_event* events, int room, int timeoutMs) {
  return ::epoll_wait(epoll, events, room, timeoutMs);
}

#endif

}  // namespace vask::direct
