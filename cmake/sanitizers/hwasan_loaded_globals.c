/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Linked into each program of a HWASan build on glibc: tells HWASan's runtime
 * about each library that dlopen() loads and dlclose() unloads, as Android's
 * loader does by itself. A HWASan library's globals are reached through
 * tagged addresses, and the runtime gives their memory its tags only for the
 * modules it is told of: at start-up the ones loaded with the program, then
 * through __hwasan_library_loaded. Without this, the first read of a global
 * of a library loaded later (vanto-ctl's library, the stand-ins, the library
 * a test loads itself) is reported as a tag mismatch.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <string.h>

void __hwasan_library_loaded(ElfW(Addr) base, const ElfW(Phdr) * phdr, ElfW(Half) phnum);
void __hwasan_library_unloaded(ElfW(Addr) base, const ElfW(Phdr) * phdr, ElfW(Half) phnum);

enum { kept_headers = 64 };

/* A loaded module's program headers, found by its load address. */
struct module {
  ElfW(Addr) base;
  ElfW(Half) phnum;
  ElfW(Phdr) phdr[kept_headers];
  int found;
};

static int find_module(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct module* const module = data;
  if (info->dlpi_addr != module->base || info->dlpi_phnum > kept_headers) {
    return 0;
  }
  module->phnum = info->dlpi_phnum;
  memcpy(module->phdr, info->dlpi_phdr, sizeof(ElfW(Phdr)) * info->dlpi_phnum);
  module->found = 1;
  return 1;
}

/* The module of handle, copied, so that it outlives an unload. */
static int module_of(void* handle, struct module* module) {
  struct link_map* map = NULL;
  memset(module, 0, sizeof *module);
  if (handle == NULL || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == NULL ||
      map->l_addr == 0) {
    return 0;
  }
  module->base = map->l_addr;
  (void)dl_iterate_phdr(find_module, module);
  return module->found;
}

static int module_loaded(ElfW(Addr) base) {
  struct module module;
  memset(&module, 0, sizeof module);
  module.base = base;
  (void)dl_iterate_phdr(find_module, &module);
  return module.found;
}

typedef void* (*dlopen_function)(const char*, int);
typedef int (*dlclose_function)(void*);

void* dlopen(const char* file, int flags) {
  static dlopen_function next = NULL;
  if (next == NULL) {
    next = (dlopen_function)dlsym(RTLD_NEXT, "dlopen");
  }
  void* const handle = next(file, flags);
  struct module module;
  /* Tagging a module's globals again gives them the tags they have. */
  if (module_of(handle, &module)) {
    __hwasan_library_loaded(module.base, module.phdr, module.phnum);
  }
  return handle;
}

int dlclose(void* handle) {
  static dlclose_function next = NULL;
  if (next == NULL) {
    next = (dlclose_function)dlsym(RTLD_NEXT, "dlclose");
  }
  struct module module;
  const int known = module_of(handle, &module);
  const int result = next(handle);
  /* Memory mapped later where the module was must not keep its tags. */
  if (result == 0 && known && !module_loaded(module.base)) {
    __hwasan_library_unloaded(module.base, module.phdr, module.phnum);
  }
  return result;
}
