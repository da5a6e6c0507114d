// SPDX-License-Identifier: Apache-2.0
// Writing to the descriptors vanto-ctl was handed, standard output and
// standard error, which may be non-blocking: a full one is waited for with
// poll(), and its flags are never changed, since whoever handed it over
// shares them.
#pragma once

#include <ostream>
#include <streambuf>
#include <string_view>

namespace vanto::ctl {

// Writes all of text to fd; 0 when it did, else the errno of the failure.
int write_whole(int fd, std::string_view text);

// Sends what is put into stream to fd while it lives, each piece at once with
// write_whole, and gives the stream its own buffer back afterwards.
class StreamOnDescriptor : public std::streambuf {
 public:
  StreamOnDescriptor(std::ostream& stream, int fd)
      : stream_(stream), fd_(fd), previous_(stream.rdbuf(this)) {}
  ~StreamOnDescriptor() override { stream_.rdbuf(previous_); }
  StreamOnDescriptor(const StreamOnDescriptor&) = delete;
  StreamOnDescriptor& operator=(const StreamOnDescriptor&) = delete;
  StreamOnDescriptor(StreamOnDescriptor&&) = delete;
  StreamOnDescriptor& operator=(StreamOnDescriptor&&) = delete;

 protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  std::ostream& stream_;
  int fd_;
  std::streambuf* previous_;
};

}  // namespace vanto::ctl
