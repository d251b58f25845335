// The table of blocks: memory that Python owns through this module, with
// the number of wrapped pointers and calls holding each. Slots never move
// (the table grows by chunks), so a Block * stays good while Python code
// runs and makes new blocks.
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dpcli/runtime.h"

namespace dp {

int g_bridge_depth = 0;
Block **g_block_chunks = nullptr;

namespace {

constexpr uint32_t kChunkBits = BLOCK_CHUNK_BITS;
constexpr uint32_t kChunk = 1u << kChunkBits;
// Indexes are 32 bits and 0 means none.
constexpr size_t kMaxChunks = (size_t)1 << (32 - kChunkBits);

std::vector<Block *> *g_chunks = nullptr;
uint32_t g_next = 1;       // first slot never handed out
uint32_t g_free = 0;       // head of the free list

std::unordered_set<char *> *g_strings = nullptr;
// Blocks not yet released, by address: a pointer that reaches one without
// holding it (read back from a `ptr` field, say) finds it here.
std::unordered_map<char *, uint32_t> *g_by_base = nullptr;

void index_block(char *base, uint32_t b) {
  if (!g_by_base)
    g_by_base = new (std::nothrow) std::unordered_map<char *, uint32_t>();
  if (!g_by_base)
    return;
  try {
    // A stale entry for the same address belongs to memory that was given
    // away and freed elsewhere.
    (*g_by_base)[base] = b;
  } catch (...) {
  }
}

void unindex_block(char *base, uint32_t b) {
  if (!g_by_base)
    return;
  auto it = g_by_base->find(base);
  if (it != g_by_base->end() && it->second == b)
    g_by_base->erase(it);
}

void release_strings(const Block *e) {
  if (!e->rec || !e->rec->nstrings || !g_strings)
    return;
  for (uint8_t i = 0; i < e->rec->nstrings; ++i) {
    uint32_t off = e->rec->strings[i];
    if (off + sizeof(char *) > e->size)
      continue;
    char *s;
    memcpy(&s, e->base + off, sizeof s);
    if (s && string_disowned(s))
      free(s);
  }
}

}  // namespace


uint32_t block_new(void *base, size_t size, const TypeDescriptor *ty,
                   const RecordSpec *rec, bool autofree) {
  uint32_t b = g_free;
  if (b) {
    g_free = block_at(b)->next_free;
  } else {
    if (!g_chunks && !(g_chunks = new (std::nothrow) std::vector<Block *>()))
      return 0;
    if ((g_next >> kChunkBits) >= g_chunks->size()) {
      if (g_chunks->size() >= kMaxChunks)
        return 0;
      Block *chunk = new (std::nothrow) Block[kChunk];
      if (!chunk)
        return 0;
      try {
        g_chunks->push_back(chunk);
      } catch (...) {
        delete[] chunk;
        return 0;
      }
      g_block_chunks = g_chunks->data();
    }
    b = g_next++;
  }
  *block_at(b) = Block{(char *)base, size, ty, rec, 0, false, autofree, 0};
  index_block((char *)base, b);
  return b;
}

void block_free_or_forget(uint32_t b) {
  Block *e = block_at(b);
  // Not released: the memory was given away (a disowned pointer stored in a
  // record, say) and may still be found by its address and released later.
  if (!e->released)
    return;
  release_strings(e);
  free(e->base);
  *e = Block{};
  e->next_free = g_free;
  g_free = b;
}

void block_release(uint32_t b) {
  Block *e = block_at(b);
  e->released = true;
  unindex_block(e->base, b);
  if (e->refs == 0)
    block_free_or_forget(b);
}

void block_discard(uint32_t b) {
  Block *e = block_at(b);
  unindex_block(e->base, b);
  *e = Block{};
  e->next_free = g_free;
  g_free = b;
}

uint32_t block_by_base(const void *p) {
  if (!g_by_base || !p)
    return 0;
  auto it = g_by_base->find((char *)p);
  return it == g_by_base->end() ? 0 : it->second;
}

uint32_t caller_block_new(void *base, size_t size, const TypeDescriptor *ty,
                          const char *releaser) {
  uint32_t b = block_new(base, size, ty, nullptr);
  if (b)
    block_at(b)->releaser = releaser;
  return b;
}

void *caller_alloc(size_t n, size_t size, const TypeDescriptor *ty, const char *releaser) {
  void *p = calloc(n ? n : 1, size ? size : 1);
  if (p && !caller_block_new(p, n * size, ty, releaser)) {
    free(p);
    p = nullptr;
  }
  return p;
}

void caller_discard(void *p) {
  block_discard(block_by_base(p));
  free(p);
}

uint32_t caller_block(const void *p, const char *releaser, const char *allocator) {
  // Released blocks are no longer found by their address: a second release
  // is refused like memory that was never allocated this way.
  uint32_t b = block_by_base(p);
  const Block *e = b ? block_at(b) : nullptr;
  if (e && e->releaser && strcmp(e->releaser, releaser) == 0)
    return b;
  PyErr_Format(PyExc_ValueError,
               "%s: the memory was not allocated by %s, or was given back already",
               releaser, allocator);
  return 0;
}

bool caller_block_release(void *p, const char *releaser, const char *allocator) {
  uint32_t b = caller_block(p, releaser, allocator);
  if (b)
    block_release(b);
  return b != 0;
}

PyObject *new_owned_result(void *p, TypeDescriptor *ty) {
  if (!p)
    Py_RETURN_NONE;
  uint32_t b = block_new(p, (size_t)-1, nullptr, nullptr);
  if (!b)
    return PyErr_NoMemory();
  PyObject *obj = new_pointer_in(p, ty, NEW_OWN, b);
  if (!obj)
    block_discard(b);  // the memory stays the library's
  return obj;
}

PyObject *new_owned_copy(const void *src, size_t n, TypeDescriptor *ty) {
  void *copy = malloc(n ? n : 1);
  uint32_t b = copy ? block_new(copy, n, ty, nullptr, true) : 0;
  if (!b) {
    free(copy);
    return PyErr_NoMemory();
  }
  memcpy(copy, src, n);
  PyObject *r = new_pointer_in(copy, ty, NEW_OWN, b);
  if (!r) {
    block_discard(b);
    free(copy);
  }
  return r;
}

uint32_t block_for_destructor(uint32_t held, const void *p, const TypeDescriptor *ty) {
  // A pointer that does not hold its block (read back from a library or a
  // `ptr` field) finds it by its address.
  uint32_t b = held ? held : block_by_base(p);
  const Block *e = b ? block_at(b) : nullptr;
  if (!p || !e || e->released || (const void *)e->base != p || (e->ty && e->ty != ty) ||
      e->releaser)
    return 0;
  return b;
}

void let_go(SwigPyObject *s, const void *ptr) {
  // Only the handle whose memory went: `this` may name another by now.
  if (!s || s->ptr != ptr)
    return;
  uint32_t held = block_of(s);
  s->own = 0;
  s->ptr = nullptr;
  if (held)
    s->block = 0;
  block_drop(held);
}

void string_owned(char *s) {
  if (!g_strings)
    g_strings = new (std::nothrow) std::unordered_set<char *>();
  if (!g_strings)
    return;
  try {
    g_strings->insert(s);
  } catch (...) {
    // Untracked: the copy outlives its record, a leak and never a crash.
  }
}

bool string_disowned(char *s) {
  return g_strings && g_strings->erase(s) > 0;
}

}  // namespace dp
