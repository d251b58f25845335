// Service-plane forwarding: an entry of a port list, copied out for Python.
#include <string.h>

#include "entries.h"

PyObject *impl_SPF_PortList___getitem__(SPF_PortList *list, size_t room, int index) {
  static const char fn[] = "SPF_PortList___getitem__";
  constexpr size_t kFirst = offsetof(SPF_PortList, ports);
  constexpr size_t kEntry = sizeof(SPF_PortListElem);
  if (!list)
    return diag::null_reference(fn, 1, "SPF_PortList *");
  if (!diag::fits(fn, room, sizeof(hyp_uint32)))
    return nullptr;
  hyp_uint32 count;
  memcpy(&count, list, sizeof count);
  // Unsigned: a negative index is past any count. The failure leaves the
  // call through the bridge the wrapper armed, as a library failure would.
  if (!(count > (hyp_uint32)index))
    diag::bridge_raise(PyExc_ValueError, "Range Error");
  if (!diag::entry_fits(fn, index, kFirst, kEntry, room))
    return nullptr;
  return dp::new_owned_copy((const char *)list + kFirst + (size_t)index * kEntry, kEntry,
                            dp::T(DPT_p_SPF_PortListElem));
}
