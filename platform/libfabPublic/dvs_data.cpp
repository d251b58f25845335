// Property data containers and data items (DVSData_*): containers are the
// caller's memory kept by dvs_memory; items are properties of the switch
// store named by handles. docs/simulated-dvs-store.md says what each does.
#include "dpsim_impl.h"
#include "dvs_codec.h"

using namespace dpsim;

namespace {

DvsHandles::Entry *live_item(void *h, const Prop **p = nullptr) {
  return dvs_handles().live(h, DvsHandles::Kind::kItem, nullptr, nullptr, p);
}

}  // namespace

extern "C" HYP_ReturnStatus sim_DVSData_Alloc(DVSDataHandle *a0, DVSData_MemAlloc a1,
                                             DVSData_MemFree a2) {
  return dvs_memory().alloc(a1, a2, a0);
}

extern "C" HYP_ReturnStatus sim_DVSData_Update(DVSDataHandle a0, char const *a1, void *a2,
                                              hyp_uint32 a3, hyp_uint32 a4) {
  return dvs_memory().update(a0, a1, a2, a3, a4);
}

extern "C" HYP_ReturnStatus sim_DVSData_Serialize(DVSDataHandle a0, void **a1, hyp_uint32 *a2,
                                                 FABVersion a3) {
  return dvs_memory().serialize(a0, a3, a1, a2);
}

extern "C" void sim_DVSData_Free(DVSDataHandle a0) { dvs_memory().release(a0); }

extern "C" char const *sim_DVSData_Name(DVSDataItem a0) {
  DvsHandles::Entry *e = live_item(a0);
  return e ? e->prop.c_str() : nullptr;
}

// The data stays where it is handed out until the property is seen to have
// changed, by a later call for the same item.
extern "C" hyp_uint32 sim_DVSData_Data(DVSDataItem a0, void **a1) {
  const Prop *p = nullptr;
  DvsHandles::Entry *e = live_item(a0, &p);
  if (!e || p->value.size() > UINT32_MAX) return 0;
  try {
    if (e->value != p->value) e->value = p->value;
  } catch (...) {
    return 0;
  }
  if (a1) *a1 = const_cast<char *>(e->value.data());
  return static_cast<hyp_uint32>(e->value.size());
}

extern "C" hyp_uint32 sim_DVSData_PropType(DVSDataItem a0) {
  const Prop *p = nullptr;
  return live_item(a0, &p) ? p->type : 0;
}
