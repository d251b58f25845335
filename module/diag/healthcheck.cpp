// The health checks for scripts: plain values in, dicts and VLAN range lists
// out. A failure status is raised as OSError with the library's status
// text; result records are given back to the library before returning.
// Each runs under the exception bridge its wrapper armed.
#include <string.h>

#include "healthcheck.h"
#include "platform_api.h"

namespace {

constexpr HYP_ReturnStatus kOk = (HYP_ReturnStatus)0;  // HYP_OK

// Raises OSError with `format` ("..., err: %s") and the status's text.
PyObject *status_error(const char *format, HYP_ReturnStatus status) {
  const char *text = HYP_ReturnStatusToString(status);
  PyErr_Format(PyExc_OSError, format, text ? text : "unknown status");
  return nullptr;
}

PyObject *missing(const char *text) {
  PyErr_SetString(PyExc_TypeError, text);
  return nullptr;
}

// A dict of the given keys and values (new references, consumed); null with
// the error set when any is null.
PyObject *dict_of(const char *k1, PyObject *v1, const char *k2, PyObject *v2,
                  const char *k3 = nullptr, PyObject *v3 = nullptr) {
  PyObject *d = v1 && v2 && (!k3 || v3) ? PyDict_New() : nullptr;
  if (d && (PyDict_SetItemString(d, k1, v1) < 0 || PyDict_SetItemString(d, k2, v2) < 0 ||
            (k3 && PyDict_SetItemString(d, k3, v3) < 0)))
    Py_CLEAR(d);
  Py_XDECREF(v1);
  Py_XDECREF(v2);
  Py_XDECREF(v3);
  return d;
}

PyObject *deploy(const char *name, hyp_uint32 interval,
                 HYP_ReturnStatus (*call)(char const *, HealthCheckDeploy const *),
                 const char *failure) {
  if (!name)
    return missing("Missing DVS name");
  HealthCheckDeploy d;
  d.enabled = 1;  // deploying always enables, whatever the interval
  d.interval = interval;
  HYP_ReturnStatus status = call(name, &d);
  if (status != kOk)
    return status_error(failure, status);
  Py_RETURN_NONE;
}

PyObject *clear(const char *name, HYP_ReturnStatus (*call)(char const *), const char *failure) {
  if (!name)
    return missing("Missing DVS name");
  HYP_ReturnStatus status = call(name);
  if (status != kOk)
    return status_error(failure, status);
  Py_RETURN_NONE;
}

// Gives a result record back under a guard of its own: should the release
// abandon the call, the caller drops what it built from the record and the
// exception the bridge names is raised (false).
bool give_back(void *record) {
  dp::BridgeFrame inner;
  dp::bridge_enter(&inner);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    dp::bridge_leave(&inner);
    dp::raise_bridged();
    return false;
  }
  HealthCheck_FreeMemory(record);
  dp::bridge_leave(&inner);
  return true;
}

// n ranges of the record's open array, from entry `from`, as a list.
PyObject *range_list(const unsigned char *ranges, size_t from, size_t n) {
  PyObject *list = PyList_New((Py_ssize_t)n);
  for (size_t i = 0; list && i < n; ++i) {
    hyp_FABPortVIDRange r;
    memcpy(&r, ranges + (from + i) * sizeof r, sizeof r);
    PyObject *pair = Py_BuildValue("(II)", (unsigned)r.minVID, (unsigned)r.maxVID);
    if (!pair)
      Py_CLEAR(list);
    else
      PyList_SET_ITEM(list, (Py_ssize_t)i, pair);
  }
  return list;
}

// A port's result of one check: the record the library made (two 16-bit
// counts, then the ranges of both lists) as a dict of two range lists. The
// record is given back whether or not the dict could be made.
template <class Record>
PyObject *port_result(const char *name, const char *port,
                      HYP_ReturnStatus (*call)(char const *, char const *, Record **),
                      const char *failure, const char *key1, const char *key2) {
  if (!name || !port)
    return missing("Missing DVS name or DVPort ID");
  Record *record = nullptr;
  HYP_ReturnStatus status = call(name, port, &record);
  if (status != kOk)
    return status_error(failure, status);
  if (!record) {
    PyErr_Format(PyExc_OSError, failure, "the library gave no result");
    return nullptr;
  }
  const unsigned char *p = (const unsigned char *)record;
  uint16_t counts[2];
  memcpy(counts, p, sizeof counts);
  PyObject *result = dict_of(key1, range_list(p + 4, 0, counts[0]),
                             key2, range_list(p + 4, counts[0], counts[1]));
  if (!give_back(record))
    Py_CLEAR(result);
  return result;
}

}  // namespace

PyObject *impl_GetTeamCheck(char *name) {
  if (!name)
    return missing("Missing DVS name");
  HealthCheckDeploy d;
  memset(&d, 0, sizeof d);
  HYP_ReturnStatus status = HealthCheck_GetTeamCheckDeploy(name, &d);
  if (status != kOk)
    return status_error("Failed to get team check deploy setting, err: %s", status);
  hyp_Bool flag = 0;
  status = HealthCheck_GetTeamCheckParam(name, &flag);
  if (status != kOk)
    return status_error("Failed to get team check deploy parameter, err: %s", status);
  return dict_of("enable", PyBool_FromLong(d.enabled != 0),
                 "interval", PyLong_FromUnsignedLong(d.interval),
                 "isIPHash", PyBool_FromLong(flag != 0));
}

PyObject *impl_DeployTeamCheck(char *name, hyp_uint32 interval) {
  return deploy(name, interval, HealthCheck_DeployTeamCheck,
                "Failed to deploy team check, err: %s");
}

PyObject *impl_SetTeamCheckParam(char *name, PyObject *flag) {
  if (!name)
    return missing("Missing DVS name or team check param");
  // True itself and nothing else: 1, a non-empty str or container all send 0.
  HYP_ReturnStatus status = HealthCheck_SetTeamCheckParam(name, flag == Py_True ? 1 : 0);
  if (status != kOk)
    return status_error("Failed to configure team check parameter, err: %s", status);
  Py_RETURN_NONE;
}

PyObject *impl_ClearTeamCheck(char *name) {
  return clear(name, HealthCheck_ClearTeamCheck, "Failed to clear team check, err: %s");
}

PyObject *impl_GetVLANMTUCheck(char *name) {
  if (!name)
    return missing("Missing DVS name");
  HealthCheckDeploy d;
  memset(&d, 0, sizeof d);
  HYP_ReturnStatus status = HealthCheck_GetVLANMTUCheckDeploy(name, &d);
  if (status != kOk)
    return status_error("Failed to get VLAN MTU check deploy setting, err: %s", status);
  HealthCheckVLANBitmap bitmap;
  memset(&bitmap, 0, sizeof bitmap);
  status = HealthCheck_GetVLANMTUCheckParam(name, &bitmap);
  if (status != kOk)
    return status_error("Failed to get VLAN MTU check deploy parameter, err: %s", status);
  PyObject *list = PyList_New(0);
  if (!list)
    return nullptr;
  if (dp::healthcheck::append_ranges((const unsigned char *)&bitmap, list) != 0) {
    Py_DECREF(list);
    return nullptr;  // the failed append's error
  }
  return dict_of("enable", PyBool_FromLong(d.enabled != 0),
                 "interval", PyLong_FromUnsignedLong(d.interval), "vlanBitmap", list);
}

PyObject *impl_DeployVLANMTUCheck(char *name, hyp_uint32 interval) {
  return deploy(name, interval, HealthCheck_DeployVLANMTUCheck,
                "Failed to deploy VLAN MTU check, err: %s");
}

PyObject *impl_SetVLANMTUCheckParam(char *name, PyObject *ranges) {
  if (!name || ranges == Py_None)
    return missing("Missing DVS name or VLAN MTU check param");
  if (!PyList_Check(ranges)) {
    PyErr_Format(PyExc_TypeError, "VLAN ID ranges must be a list, not %.200s",
                 Py_TYPE(ranges)->tp_name);
    return nullptr;
  }
  HealthCheckVLANBitmap bitmap;
  memset(&bitmap, 0, sizeof bitmap);
  uint64_t words[64] = {};
  if (!dp::healthcheck::set_ranges(ranges, words))
    return nullptr;  // no call is made
  memcpy(bitmap.bits, words, sizeof words);
  HYP_ReturnStatus status = HealthCheck_SetVLANMTUCheckParam(name, &bitmap);
  if (status != kOk)
    return status_error("Failed to configure VLAN MTU check parameter, err: %s", status);
  Py_RETURN_NONE;
}

PyObject *impl_ClearVLANMTUCheck(char *name) {
  return clear(name, HealthCheck_ClearVLANMTUCheck, "Failed to clear VLAN MTU check, err: %s");
}

PyObject *impl_GetVLANCheckResult(char *name, char *port) {
  return port_result(name, port, HealthCheck_GetVLANCheckResult,
                     "Failed to get VLAN health check result, err: %s", "trunked", "untrunked");
}

PyObject *impl_GetMTUCheckResult(char *name, char *port) {
  return port_result(name, port, HealthCheck_GetMTUCheckResult,
                     "Failed to get MTU health check result, err: %s", "allowed", "disallowed");
}
