// The sizes of the control-plane list buffers, computed in the module in
// unsigned 32 bits: a 4-byte count and n entries, or the team record (a
// 128-byte portset name and two counts, then its uplinks and LAGs).
#include <string.h>

#include "entries.h"

namespace {

constexpr uint32_t kMax = 0xFFFFFFFFu;
constexpr uint32_t kCount = 4, kTeam = 136, kTeamUplink = 36, kTeamLag = 1101;

// Stores the size; a null pointer, or one into a block of ours too short to
// hold it, is refused with ValueError (the result is then not read).
char store(const char *fn, int arg, hyp_uint32 *size, size_t room, uint32_t value) {
  if (!size) {
    diag::null_reference(fn, arg, "hyp_uint32 *");
    return 0;
  }
  if (room < sizeof *size) {
    PyErr_Format(PyExc_ValueError, "%s: the size's memory holds %zu bytes, the size needs %zu",
                 fn, room, sizeof *size);
    return 0;
  }
  memcpy(size, &value, sizeof value);  // a pointer into a packed record may be unaligned
  return 1;
}

char list_size(const char *fn, uint32_t n, uint32_t entry, hyp_uint32 *size, size_t room) {
  if (n != 0 && kMax / n < entry)
    return 0;
  if (n * entry > kMax - kCount)
    return 0;
  return store(fn, 2, size, room, n * entry + kCount);
}

}  // namespace

char impl_KCP_GetPSListSize(hyp_uint32 n, hyp_uint32 *size, size_t room) {
  return list_size("KCP_GetPSListSize", n, 128, size, room);
}

char impl_KCP_GetVIFListSize(hyp_uint32 n, hyp_uint32 *size, size_t room) {
  return list_size("KCP_GetVIFListSize", n, sizeof(KCP_VIFItem), size, room);
}

char impl_KCP_GetHypnicListSize(hyp_uint32 n, hyp_uint32 *size, size_t room) {
  return list_size("KCP_GetHypnicListSize", n, sizeof(KCP_HYPNIC), size, room);
}

char impl_KCP_GetUplinkListSize(hyp_uint32 n, hyp_uint32 *size, size_t room) {
  return list_size("KCP_GetUplinkListSize", n, sizeof(KCP_Uplink), size, room);
}

char impl_KCP_GetPSPropListSize(hyp_uint32 n, hyp_uint32 *size, size_t room) {
  return list_size("KCP_GetPSPropListSize", n, sizeof(KCP_PSProp), size, room);
}

char impl_KCP_GetPSTeamSize(hyp_uint32 uplinks, hyp_uint32 lags, hyp_uint32 *size, size_t room) {
  if (uplinks != 0 && kMax / uplinks < kTeamUplink)
    return 0;
  if (lags != 0 && kMax / lags < kTeamLag)
    return 0;
  uint32_t head = uplinks * kTeamUplink;
  if (head > kMax - kTeam)
    return 0;
  head += kTeam;
  if (lags * kTeamLag > kMax - head)
    return 0;
  return store("KCP_GetPSTeamSize", 3, size, room, head + lags * kTeamLag);
}
