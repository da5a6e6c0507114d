/* SPDX-License-Identifier: Apache-2.0 */
/*
 * zel-vanto-client: ask the boost service, vanto-boostd, for a setting.
 *
 * The service owns the library's nodes. It keeps every active request of
 * every client, writes each node's winning value (a CPU boost node and the GPU
 * node the largest value asked for; a thread node its setting while any
 * request for the thread id is active), and puts a node back when its last
 * request ends: by a release, when its duration runs out, or when the client
 * that made it goes away (exits, crashes, is killed, or closes).
 *
 * A client is one connection to the service. Each call sends one message and
 * waits for the service's answer; the library starts no threads and keeps no
 * state beyond the connection. One connection must not be used by two threads
 * at once; separate connections are independent. Nothing here throws.
 */
#ifndef ZEL_VANTO_CLIENT_H
#define ZEL_VANTO_CLIENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZEL_VANTO_CLIENT_API __attribute__((visibility("default")))
#else
#define ZEL_VANTO_CLIENT_API
#endif

#ifdef __cplusplus
#define ZEL_VANTO_CLIENT_NOEXCEPT noexcept
#else
#define ZEL_VANTO_CLIENT_NOEXCEPT
#endif

/* The socket that init creates for the service on a device, by its name and
 * its path. */
#define ZEL_VANTO_CLIENT_SOCKET_NAME "vanto_boostd"
#define ZEL_VANTO_CLIENT_SOCKET_PATH "/dev/socket/" ZEL_VANTO_CLIENT_SOCKET_NAME

/* remaining_ms of a request that lasts until it is released. */
#define ZEL_VANTO_CLIENT_UNTIL_RELEASED UINT32_MAX

#ifdef __cplusplus
extern "C" {
#endif

/* NOLINTNEXTLINE(modernize-use-using): C has no using */
typedef struct zel_vanto_client zel_vanto_client;

/*
 * Connects to the service at socket_path (NULL for the device's socket) and
 * checks that both speak the same protocol version. Returns the connection,
 * or NULL with errno set: the socket's own errors (ENOENT, ECONNREFUSED,
 * EACCES), EPROTONOSUPPORT for a service of another protocol version, EPERM
 * for a client the service's allow-list leaves out, EUSERS when the service
 * serves as many clients as it takes, ENOMEM.
 */
ZEL_VANTO_CLIENT_API zel_vanto_client* zel_vanto_client_open(const char* socket_path)
    ZEL_VANTO_CLIENT_NOEXCEPT;

/*
 * Asks for one setting: node_code and cpu as apply_value() takes them (cpu
 * selects the CPU of a CPU boost and must be 0 to 7 for every node), value the
 * unstamped payload (the boost value, 1 to 32767, or for a thread node the
 * thread id, 1 to 32767), lasting duration_ms milliseconds (the service caps
 * it at its maximum), or 0 for until it is released or the client goes away.
 * Returns the request's id, above 0, or -errno: -ENODEV for a node code that
 * selects no node, -ERANGE for a CPU out of range, -EINVAL for a value the
 * library would refuse, -EBUSY when this client has as many requests active
 * as the service takes, -EIO when the node could not be written (or, for the
 * GPU node, its original value could not be read, without which it could not
 * be restored), -EPIPE or -ECONNRESET when the connection is gone. A refusal is
 * logged by the service, with the client's uid and pid, and by this library
 * (tag "zel-vanto-client", warning priority), naming the errno.
 */
ZEL_VANTO_CLIENT_API int32_t
zel_vanto_client_request(zel_vanto_client* client, int16_t node_code, int16_t cpu, int32_t value,
                         uint32_t duration_ms) ZEL_VANTO_CLIENT_NOEXCEPT;

/*
 * Ends one request of this client. Returns 0, or -errno: -ENOENT for an id
 * that is not this client's or has ended, the connection's errors as above.
 */
ZEL_VANTO_CLIENT_API int32_t zel_vanto_client_release(zel_vanto_client* client,
                                                      int32_t request_id) ZEL_VANTO_CLIENT_NOEXCEPT;

/* One active request, as the service lists it. */
/* NOLINTNEXTLINE(modernize-use-using): C has no using */
typedef struct zel_vanto_request_info {
  int32_t request_id; /* unique among the service's requests since it started */
  int32_t pid;        /* the client's, as the socket's peer credentials give them */
  uint32_t uid;
  int16_t node_code;
  int16_t cpu;
  int32_t value;
  uint32_t remaining_ms; /* ZEL_VANTO_CLIENT_UNTIL_RELEASED for none */
} zel_vanto_request_info;

/*
 * Lists the active requests of every client. Copies up to capacity of them
 * into requests (which may be NULL when capacity is 0) and returns how many
 * there are, or -errno.
 */
ZEL_VANTO_CLIENT_API int32_t zel_vanto_client_list(zel_vanto_client* client,
                                                   zel_vanto_request_info* requests,
                                                   uint32_t capacity) ZEL_VANTO_CLIENT_NOEXCEPT;

/* Ends every request of this client and closes the connection. NULL is a
 * no-op. */
ZEL_VANTO_CLIENT_API void zel_vanto_client_close(zel_vanto_client* client)
    ZEL_VANTO_CLIENT_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_VANTO_CLIENT_H */
