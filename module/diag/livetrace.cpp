// The livetrace session-create message: its size, its allocation and
// release, its action entries and its head, as native functions and their
// Python forms.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "livetrace.h"

namespace {

constexpr size_t kHead = 44;                  // entries start here
constexpr long kCounter = 1, kTrace = 2, kCapture = 3;
constexpr size_t kCounterLength = 5, kCountLength = 7;
constexpr char kNoMemory[] = "Fail to alloc memory for LIVETRACE LTR_CreateMsg.";
constexpr char kDelete[] = "Delete_LivetraceSessionCreateMsg";

// Whether actions is a list to walk; else the error is set. A null list (or
// None) is an empty one.
bool action_list(PyObject *actions) {
  if (!actions || actions == Py_None) {
    PyErr_SetString(PyExc_ValueError, "actionList is empty");
    return false;
  }
  if (PyList_Check(actions))
    return true;
  PyErr_Format(PyExc_TypeError, "actionList must be a list, not %.200s",
               Py_TYPE(actions)->tp_name);
  return false;
}

// Item i of the list (a new reference) if it is a dict; else null with the
// error set. The list is read afresh: a lookup may run code that changes it.
PyObject *action_at(PyObject *actions, Py_ssize_t i) {
  PyObject *item = PyList_GET_ITEM(actions, i);
  if (PyDict_Check(item)) {
    Py_INCREF(item);
    return item;
  }
  PyErr_Format(PyExc_TypeError, "action must be a dict, not %.200s", Py_TYPE(item)->tp_name);
  return nullptr;
}

// The value of key in dict (a new reference), or null: with an error set
// when the lookup failed, without one when the key is absent.
PyObject *lookup(PyObject *dict, const char *key) {
  PyObject *k = PyUnicode_FromString(key);
  PyObject *v = k ? PyDict_GetItemWithError(dict, k) : nullptr;
  Py_XINCREF(v);
  Py_XDECREF(k);
  return v;
}

// The integer value of item[key]: false with the error set when it cannot be
// read, with `missing` raised as TypeError when the key is absent.
bool type_of(PyObject *item, long *t) {
  PyObject *v = lookup(item, "type");
  if (!v) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_TypeError, "action type is empty.");
    return false;
  }
  *t = PyLong_AsLong(v);
  Py_DECREF(v);
  return !(*t == -1 && PyErr_Occurred());
}

// The low bits of arg[key] (an int of any size); false with the error set.
bool masked(PyObject *arg, const char *key, const char *missing, unsigned long long *out) {
  PyObject *v = lookup(arg, key);
  if (!v) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_TypeError, missing);
    return false;
  }
  *out = PyLong_AsUnsignedLongLongMask(v);
  Py_DECREF(v);
  return !(*out == (unsigned long long)-1 && PyErr_Occurred());
}

void put16(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)(v >> 8);
  p[1] = (unsigned char)v;
}

// Writes one entry for the action dict `item` at msg + *at, then advances
// *at past it; false with the error set.
bool write_entry(PyObject *item, Py_ssize_t i, unsigned char *msg, size_t room, size_t *at) {
  long t;
  if (!type_of(item, &t))
    return false;
  PyObject *arg = lookup(item, "arg");
  if (!arg) {
    if (!PyErr_Occurred())
      PyErr_Format(PyExc_TypeError, "action arg is empty, action type: %ld", t);
    return false;
  }
  bool ok = false;
  unsigned long long v = 0;
  size_t length = t == kCounter ? kCounterLength : kCountLength;
  if (t != kCounter && t != kTrace && t != kCapture)
    PyErr_Format(PyExc_TypeError, "action type not support, action type: %ld", t);
  else if (!PyDict_Check(arg))
    PyErr_Format(PyExc_TypeError, "action arg must be a dict, not %.200s", Py_TYPE(arg)->tp_name);
  else if (t == kCounter)
    ok = masked(arg, "type", "LTR_ACTION_COUNTER missing type argument", &v);
  else
    ok = masked(arg, "count", t == kTrace ? "LTR_ACTION_TRACE missing count argument"
                                          : "LTR_ACTION_PKTCAP missing count argument", &v);
  Py_DECREF(arg);
  if (!ok)
    return false;
  // The message's size is known when the module made it: nothing is
  // written past it.
  if (room < *at || room - *at < length) {
    PyErr_Format(PyExc_ValueError,
                 "the message holds %zu bytes: action %zd would end at byte %zu", room, i,
                 *at + length);
    return false;
  }
  unsigned char *p = msg + *at;
  put16(p, (unsigned)t);
  put16(p + 2, (unsigned)length);
  if (t == kCounter) {
    p[4] = (unsigned char)v;
  } else {
    put16(p + 4, (unsigned)(v & 0xFFFF));
    p[6] = 0;
  }
  // Entries are packed: the next one starts right after this one.
  *at += length;
  return true;
}

// FillActionData for a message with `room` bytes (SIZE_MAX: not known).
int fill_actions(PyObject *actions, unsigned char *msg, size_t room, const char *null_text) {
  if (!action_list(actions))
    return -1;
  if (!msg) {
    PyErr_SetString(PyExc_ValueError, null_text);
    return -1;
  }
  size_t at = kHead;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(actions); ++i) {
    PyObject *item = action_at(actions, i);
    bool ok = item && write_entry(item, i, msg, room, &at);
    Py_XDECREF(item);
    if (!ok)
      return -1;  // the entries written so far stay
  }
  return 0;
}

void fill_head(hyp_uint16 a16, hyp_uint8 a8, hyp_uint64 a64, hyp_uint8 b8, unsigned char *msg) {
  hyp_uint64 be = htonll(a64);
  memcpy(msg, &be, sizeof be);
  put16(msg + 40, a16);
  msg[42] = a8;
  msg[43] = b8;
}

bool head_fits(size_t room, const char *null_text, const void *msg) {
  if (!msg) {
    PyErr_SetString(PyExc_ValueError, null_text);
    return false;
  }
  if (room >= kHead)
    return true;
  PyErr_Format(PyExc_ValueError, "the message holds %zu bytes: its head needs %zu", room, kHead);
  return false;
}

// The bytes of a message this module made, or SIZE_MAX for other memory.
size_t room_of(const void *msg) {
  uint32_t b = dp::block_by_base(msg);
  return b ? dp::block_at(b)->size : (size_t)-1;
}

const char kFillNull[] = "invalid null reference in method 'FillActionData', "
                         "argument 2 of type 'LTR_CreateMsg *'";
const char kHeadNull[] = "invalid null reference in method 'FillCreateMsg', "
                         "argument 5 of type 'LTR_CreateMsg *'";

}  // namespace

// ---- the native functions

extern "C" DP_EXPORT int CalcCreateMsgSize(PyObject *actions) {
  if (!action_list(actions))
    return -1;
  long long size = kHead;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(actions); ++i) {
    PyObject *item = action_at(actions, i);
    long t;
    bool ok = item && type_of(item, &t);
    Py_XDECREF(item);
    if (!ok)
      return -1;
    if (t == kTrace || t == kCapture) {
      size += kCountLength;
    } else if (t == kCounter) {
      size += kCounterLength;
    } else {
      PyErr_Format(PyExc_TypeError, "action type not support, action type: %ld.", t);
      return -1;
    }
    if (size > INT_MAX) {
      PyErr_SetString(PyExc_ValueError, "actionList is too long for one message");
      return -1;
    }
  }
  return (int)size;
}

extern "C" DP_EXPORT LTR_CreateMsg *New_LivetraceSessionCreateMsg(PyObject *actions,
                                                                  hyp_uint32 size) {
  if (!actions || actions == Py_None) {
    PyErr_SetString(PyExc_ValueError, "actionList is empty");
    return nullptr;
  }
  // Zeroed as allocated. Known as a block of the module's, so that what is
  // written into it later stays inside it.
  unsigned char *msg = (unsigned char *)calloc(1, size ? size : 1);
  uint32_t b = msg ? dp::block_new(msg, size, dp::T(DPT_p_LTR_CreateMsg), nullptr) : 0;
  if (!b) {
    free(msg);
    PyErr_SetString(PyExc_TypeError, kNoMemory);
    return nullptr;
  }
  dp::block_at(b)->releaser = kDelete;
  if (fill_actions(actions, msg, size, kFillNull) < 0) {
    dp::block_discard(b);
    free(msg);
    return nullptr;
  }
  return (LTR_CreateMsg *)msg;
}

extern "C" DP_EXPORT void Delete_LivetraceSessionCreateMsg(LTR_CreateMsg *msg) {
  if (!msg)
    return;
  // Only a message New_LivetraceSessionCreateMsg made, once: any other
  // memory is not the module's to free.
  uint32_t b = dp::block_by_base(msg);
  if (!b || dp::block_at(b)->releaser != kDelete) {
    PyErr_Format(PyExc_ValueError, "%s: the message was not made by "
                 "New_LivetraceSessionCreateMsg, or was given back already", kDelete);
    return;
  }
  // Freed now, or when the last wrapped pointer into it goes.
  dp::block_release(b);
}

extern "C" DP_EXPORT int FillActionData(PyObject *actions, LTR_CreateMsg *msg) {
  return fill_actions(actions, (unsigned char *)msg, room_of(msg), kFillNull);
}

extern "C" DP_EXPORT void FillCreateMsg(hyp_uint16 a16, hyp_uint8 a8, hyp_uint64 a64,
                                        hyp_uint8 b8, LTR_CreateMsg *msg) {
  if (head_fits(room_of(msg), kHeadNull, msg))
    fill_head(a16, a8, a64, b8, (unsigned char *)msg);
}

extern "C" DP_EXPORT hyp_uint64 htonll(hyp_uint64 x) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap64(x);
#else
  return x;
#endif
}

// ---- Python forms that are not the native functions themselves

// The forms below know the bytes that follow the message (room).

int impl_FillActionData(PyObject *actions, LTR_CreateMsg *msg, size_t room) {
  return fill_actions(actions, (unsigned char *)msg, room, kFillNull);
}

void impl_FillCreateMsg(hyp_uint16 a16, hyp_uint8 a8, hyp_uint64 a64, hyp_uint8 b8,
                        LTR_CreateMsg *msg, size_t room) {
  if (head_fits(room, kHeadNull, msg))
    fill_head(a16, a8, a64, b8, (unsigned char *)msg);
}

PyObject *impl_htonll(hyp_uint64 x) { return dp::FromUnsignedLongLong(htonll(x)); }
