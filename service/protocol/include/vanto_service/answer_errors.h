// SPDX-License-Identifier: Apache-2.0
// The errors a client's call ends with, as the service answers them or as the
// connection fails, each with what it means for the client: the one list that
// the client library logs by and vanto-ctl tells its user from.
#pragma once

#include <array>
#include <cerrno>

namespace vanto::service {

struct AnswerError {
  int number;
  const char* name;
  const char* meaning;
};

inline constexpr std::array answer_errors{
    AnswerError{ENODEV, "ENODEV", "the node code selects no node"},
    AnswerError{ERANGE, "ERANGE", "the CPU is out of range"},
    AnswerError{EINVAL, "EINVAL", "the library would refuse the value (1 to 32767)"},
    AnswerError{EBUSY, "EBUSY", "this client has as many requests active as the service takes"},
    AnswerError{EIO, "EIO",
                "the service could not write the node (or read the GPU's original value)"},
    AnswerError{ENOENT, "ENOENT", "the request is not this client's, or has ended"},
    AnswerError{EPROTONOSUPPORT, "EPROTONOSUPPORT",
                "the service speaks another protocol version than this client"},
    AnswerError{EPROTO, "EPROTO", "the service's answer is not the protocol"},
    AnswerError{EPERM, "EPERM", "the service's allow-list leaves this user out"},
    AnswerError{EUSERS, "EUSERS", "the service serves as many clients as it takes"},
    AnswerError{EPIPE, "EPIPE", "the connection to the service is gone"},
    AnswerError{ECONNRESET, "ECONNRESET", "the connection to the service is gone"},
};

// The entry of an errno; nullptr for one that is not in the list.
[[nodiscard]] constexpr const AnswerError* answer_error(int number) noexcept {
  for (const AnswerError& error : answer_errors) {
    if (error.number == number) {
      return &error;
    }
  }
  return nullptr;
}

}  // namespace vanto::service
