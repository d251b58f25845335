// The serialised form of the distributed switch store, and snapshots of the
// switch store in it.
#include "dvs_blob.h"

#include <string.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

namespace dpsim {
namespace {

// Writes the four bytes of v in the machine's own byte order; get_u32 reads them back with memcpy,
// so neither needs an aligned pointer.
void put_u32(std::string *out, uint32_t v) {
  out->append(reinterpret_cast<const char *>(&v), sizeof v);
}

uint32_t get_u32(const char *p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The length a blob's header gives (read once the blob was checked).
size_t blob_length(const void *p) { return get_u32(static_cast<const char *>(p) + 8); }

// A value as four data bytes, the form as_u32 accepts for maxPorts, version, associated and
// connectId.
std::string u32_data(uint32_t v) {
  std::string s;
  put_u32(&s, v);
  return s;
}

// ------------------------------------------------------------- writing

std::vector<BlobItem> prop_items(const Props &props, bool persistent) {
  // With persistent set, only props whose type persistent_type accepts are kept. Items are ordered
  // by each prop's serial, not by the map's own order.
  std::vector<std::pair<const std::string *, const Prop *>> keep;
  for (const auto &kv : props)
    if (!persistent || persistent_type(kv.second.type)) keep.emplace_back(&kv.first, &kv.second);
  std::sort(keep.begin(), keep.end(),
            [](const auto &a, const auto &b) { return a.second->serial < b.second->serial; });
  std::vector<BlobItem> items;
  for (const auto &kv : keep) items.push_back(BlobItem{*kv.first, kv.second->type, kv.second->value});
  return items;
}

// Uplink data ids are sorted numerically and written as decimal names, which data_id reads back
// only in this form. The blob holds a dvPortId item and a data item that is itself a blob.
std::string uplink_blob(const Uplink &u, bool persistent, uint32_t version) {
  std::vector<std::pair<uint32_t, const Prop *>> keep;
  for (const auto &kv : u.data)
    if (!persistent || persistent_type(kv.second.type)) keep.emplace_back(kv.first, &kv.second);
  std::sort(keep.begin(), keep.end());
  std::vector<BlobItem> data;
  for (const auto &kv : keep)
    data.push_back(BlobItem{std::to_string(kv.first), kv.second->type, kv.second->value});
  return encode_items(version, {BlobItem{"dvPortId", 0, u.dvport},
                                BlobItem{"data", 0, encode_items(version, data)}});
}

// ------------------------------------------------------------- reading

struct PropImage {
  std::string name;
  uint32_t type = 0;
  std::string value;
};

// Images hold what a blob says before the store is touched. An optional left empty means the blob
// had no such item, and applying the image then keeps the store's value.
struct PortImage {
  std::string dvport;
  std::optional<uint32_t> connect_id;
  std::optional<std::string> external_id;
  std::vector<PropImage> data;
};

struct UplinkImage {
  std::string name;
  std::optional<std::string> dvport;
  std::vector<std::pair<uint32_t, PropImage>> data;
};

struct SwitchImage {
  std::string alias;
  std::optional<std::string> name, id;
  std::optional<uint32_t> max_ports, version, associated;
  std::vector<PropImage> global, host;
  std::vector<PortImage> ports;
  std::vector<UplinkImage> uplinks;
};

// An empty string counts as text; is_key adds the rule that a key is not empty.
bool is_text(const std::string &s) { return s.find('\0') == std::string::npos; }

// A key of the store: not empty, no zero byte.
bool is_key(const std::string &s) { return !s.empty() && is_text(s); }

bool as_text(const BlobItem &i, std::optional<std::string> *out) {
  if (!is_text(i.data)) return false;
  *out = i.data;
  return true;
}

bool as_u32(const BlobItem &i, std::optional<uint32_t> *out) {
  if (i.data.size() != sizeof(uint32_t)) return false;
  *out = get_u32(i.data.data());
  return true;
}

// The items of a nested blob, each name at most once.
bool nested(const std::string &data, std::vector<BlobItem> *out) {
  // The duplicate-name check here is what lets each optional in an image be set at most once.
  if (!decode_items(data.data(), data.size(), out)) return false;
  std::unordered_set<std::string> seen;
  for (const BlobItem &i : *out)
    if (!seen.insert(i.name).second) return false;
  return true;
}

bool props_in(const std::string &data, std::vector<PropImage> *out) {
  std::vector<BlobItem> items;
  if (!nested(data, &items)) return false;
  for (BlobItem &i : items) {
    if (!is_key(i.name) || !valid_prop_type(i.type)) return false;
    out->push_back(PropImage{std::move(i.name), i.type, std::move(i.data)});
  }
  return true;
}

// A structural item: known by name, type 0. `fields` maps each name to how
// its data is read.
template <class F>
bool fields_in(const std::string &data, F &&field) {
  std::vector<BlobItem> items;
  if (!nested(data, &items)) return false;
  // field returns false for any name it does not know, so a blob with an unexpected item is
  // refused as a whole.
  for (const BlobItem &i : items)
    if (i.type != 0 || !field(i)) return false;
  return true;
}

bool port_in(const std::string &dvport, const std::string &data, PortImage *out) {
  if (!is_key(dvport)) return false;
  out->dvport = dvport;
  // connectId, externalId and data may each be missing; a port blob with none of them still reads.
  return fields_in(data, [&](const BlobItem &i) {
    if (i.name == "connectId") return as_u32(i, &out->connect_id);
    if (i.name == "externalId") return as_text(i, &out->external_id);
    if (i.name == "data") return props_in(i.data, &out->data);
    return false;
  });
}

// A data id: its decimal text, as the snapshot writes it.
bool data_id(const std::string &s, uint32_t *out) {
  // Only the text std::to_string gives is accepted: 0 and 42 read, while 042, an empty string, 11
  // digits or 4294967296 do not. Ten digits fit in 64 bits, so v cannot overflow before the range
  // check.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool uplink_in(const std::string &name, const std::string &data, UplinkImage *out) {
  if (!is_key(name)) return false;
  out->name = name;
  return fields_in(data, [&](const BlobItem &i) {
    if (i.name == "dvPortId") return as_text(i, &out->dvport);
    if (i.name != "data") return false;
    std::vector<BlobItem> items;
    if (!nested(i.data, &items)) return false;
    for (BlobItem &d : items) {
      uint32_t id;
      if (!data_id(d.name, &id) || !valid_prop_type(d.type)) return false;
      // The prop keeps the decimal text as its name; the id is the key it goes in under.
      out->data.emplace_back(id, PropImage{d.name, d.type, std::move(d.data)});
    }
    return true;
  });
}

template <class T, class F>
bool list_in(const std::string &data, std::vector<T> *out, F &&one) {
  std::vector<BlobItem> items;
  if (!nested(data, &items)) return false;
  // Each item of the list blob names one entry and must have type 0; one reads it into a new
  // element at the back.
  for (const BlobItem &i : items) {
    if (i.type != 0) return false;
    out->emplace_back();
    if (!one(i.name, i.data, &out->back())) return false;
  }
  return true;
}

bool switch_in(const std::string &alias, const std::string &data, SwitchImage *out) {
  if (!is_key(alias)) return false;
  out->alias = alias;
  return fields_in(data, [&](const BlobItem &i) {
    if (i.name == "name") return as_text(i, &out->name);
    if (i.name == "id") return as_text(i, &out->id);
    if (i.name == "maxPorts") return as_u32(i, &out->max_ports);
    if (i.name == "version") return as_u32(i, &out->version);
    if (i.name == "associated") return as_u32(i, &out->associated);
    if (i.name == "global") return props_in(i.data, &out->global);
    if (i.name == "host") return props_in(i.data, &out->host);
    if (i.name == "ports") return list_in(i.data, &out->ports, port_in);
    if (i.name == "uplinks") return list_in(i.data, &out->uplinks, uplink_in);
    return false;
  });
}

// ------------------------------------------------------------ applying

Prop prop_of(const PropImage &p) {
  Prop v;
  v.value = p.value;
  v.type = p.type;
  // The runtime flag is not stored apart from the type: it is the kRuntimeProp bit of the type.
  v.runtime = (p.type & kRuntimeProp) != 0;
  return v;
}

HYP_ReturnStatus set_props(SwitchStore &st, PropScope scope, const std::string &sw,
                           const std::string *port, const std::vector<PropImage> &props) {
  // Stops at the first refused prop; the props set before it stay set.
  for (const PropImage &p : props) {
    HYP_ReturnStatus r = st.set_prop(scope, sw, port, p.name, prop_of(p));
    if (r != kOk) return r;
  }
  return kOk;
}

// What a port blob holds, set on a port that exists.
HYP_ReturnStatus apply_port(SwitchStore &st, const std::string &sw, const PortImage &im) {
  HYP_ReturnStatus r;
  Port *p = st.port(sw, im.dvport, &r);
  if (!p) return r;
  // A port keeps the external id it was made with.
  if (im.external_id && (!p->opaque || p->external_id != *im.external_id)) return kExists;
  // Only a changed connect id marks the switch's listing as changed.
  if (im.connect_id && p->connect_id != *im.connect_id) {
    p->connect_id = *im.connect_id;
    st.find(sw)->listed_changed();
  }
  return set_props(st, PropScope::kPort, sw, &im.dvport, im.data);
}

HYP_ReturnStatus new_port(SwitchStore &st, const std::string &sw, const PortImage &im) {
  // A missing connect id gives 0 and a missing external id gives a null pointer; apply_port then
  // sets the props.
  HYP_ReturnStatus r = st.add_port(sw, im.dvport, im.connect_id.value_or(0),
                                   im.external_id ? &*im.external_id : nullptr);
  return r == kOk ? apply_port(st, sw, im) : r;
}

HYP_ReturnStatus apply_switch(SwitchStore &st, const SwitchImage &im) {
  // An existing switch is found by alias. A new switch needs a name, or kBadParam is returned, and
  // it is made with 0 ports, version 0 and an empty id for anything the blob leaves out.
  Switch *s = st.find_by_alias(im.alias);
  if (s) {
    // A switch keeps the name and DVS id it was made with.
    if ((im.name && *im.name != s->name) || (im.id && *im.id != s->dvs_id)) return kExists;
  } else {
    if (!im.name) return kBadParam;
    SwitchArgs args;
    args.max_ports = im.max_ports.value_or(0);
    args.version = im.version.value_or(0);
    HYP_ReturnStatus r = st.create(*im.name, im.alias, im.id.value_or(std::string()), args);
    if (r != kOk) return r;
    s = st.find(*im.name);
  }
  const std::string name = s->name;
  // Values the blob gives replace those of the switch, whether found or just made; absent values
  // are left as they are.
  if (im.max_ports) s->max_ports = *im.max_ports;
  if (im.version) s->version = *im.version;
  if (im.associated) s->associated = *im.associated != 0;
  HYP_ReturnStatus r = set_props(st, PropScope::kGlobal, name, nullptr, im.global);
  if (r == kOk) r = set_props(st, PropScope::kHost, name, nullptr, im.host);
  // The status is checked at the top of each turn, so the first failure, from props or from an
  // earlier port, stops the remaining ports.
  for (const PortImage &p : im.ports) {
    if (r != kOk) return r;
    r = find_in(s->ports, p.dvport) ? apply_port(st, name, p) : new_port(st, name, p);
  }
  for (const UplinkImage &u : im.uplinks) {
    if (r != kOk) return r;
    Uplink *have = st.uplink(name, u.name, &r);
    if (have && u.dvport && *u.dvport != have->dvport) return kExists;
    if (!have) {
      r = st.add_uplink(name, u.name, u.dvport.value_or(std::string()));
      if (r != kOk) return r;
      have = st.uplink(name, u.name, &r);
    }
    // Data ids in the blob replace entries with the same id; other entries stay.
    for (const auto &d : u.data) have->data[d.first] = prop_of(d.second);
    // r is reset once the uplink's data is in, because st.uplink may have written a failing status
    // when it found no uplink.
    r = kOk;
  }
  return r;
}

}  // namespace

// Layout: magic, then version, total length and item count as 32-bit values, with the total at
// offset 8 and the count at 12 as decode_items reads them. Each item is its name length, type and
// data length, then name and data, zero-filled up to item_room. The total is summed first so the
// header can carry it and the string is reserved once.
std::string encode_items(uint32_t version, const std::vector<BlobItem> &items) {
  size_t total = kBlobHeader;
  for (const BlobItem &i : items) total += item_room(i.name.size(), i.data.size());
  std::string out;
  out.reserve(total);
  out.append(kBlobMagic, sizeof kBlobMagic);
  put_u32(&out, version);
  put_u32(&out, static_cast<uint32_t>(total));
  put_u32(&out, static_cast<uint32_t>(items.size()));
  for (const BlobItem &i : items) {
    size_t start = out.size();
    put_u32(&out, static_cast<uint32_t>(i.name.size()));
    put_u32(&out, i.type);
    put_u32(&out, static_cast<uint32_t>(i.data.size()));
    out += i.name;
    out += i.data;
    out.resize(start + item_room(i.name.size(), i.data.size()), '\0');
  }
  return out;
}

bool decode_items(const void *p, size_t room, std::vector<BlobItem> *out) {
  if (!p || room < kBlobHeader) return false;
  const char *b = static_cast<const char *>(p);
  if (memcmp(b, kBlobMagic, sizeof kBlobMagic) != 0) return false;
  size_t total = get_u32(b + 8), count = get_u32(b + 12);
  // The header is checked before any item: a total within room and divisible by 4, and a count no
  // larger than total could hold if every item were only its header. Bytes past total inside room
  // are never read.
  if (total < kBlobHeader || total > room || total % 4 != 0 ||
      count > (total - kBlobHeader) / kItemHeader)
    return false;
  size_t at = kBlobHeader;
  for (size_t n = 0; n < count; ++n) {
    if (total - at < kItemHeader) return false;
    size_t name_len = get_u32(b + at), data_len = get_u32(b + at + 8);
    size_t left = total - at - kItemHeader;
    // Two comparisons instead of a sum, so a huge name_len plus data_len cannot wrap around past
    // left.
    if (name_len > left || data_len > left - name_len) return false;
    size_t size = item_room(name_len, data_len);
    if (size > total - at) return false;
    // The padding between the data and the item's end must be zero, as encode_items writes it.
    for (size_t k = kItemHeader + name_len + data_len; k < size; ++k)
      if (b[at + k] != 0) return false;
    const char *name = b + at + kItemHeader;
    out->push_back(BlobItem{std::string(name, name_len), get_u32(b + at + 4),
                            std::string(name + name_len, data_len)});
    at += size;
  }
  // The items must end exactly at total. On failure, *out keeps the items decoded before it.
  return at == total;
}

std::string port_blob(const Port &p, bool persistent, uint32_t version) {
  std::vector<BlobItem> items{BlobItem{"connectId", 0, u32_data(p.connect_id)}};
  // externalId is written only for an opaque port, which is the only kind apply_port lets an
  // external id match.
  if (p.opaque) items.push_back(BlobItem{"externalId", 0, p.external_id});
  items.push_back(BlobItem{"data", 0, encode_items(version, prop_items(p.props, persistent))});
  return encode_items(version, items);
}

std::string switch_blob(const Switch &s, bool persistent, uint32_t version) {
  std::vector<BlobItem> ports, uplinks;
  // Ports go out in port_order, named by dvport, and uplinks in uplink_order, so the blob follows
  // the store's listing order.
  for (const auto &kv : s.port_order)
    ports.push_back(BlobItem{kv.second, 0, port_blob(s.ports.at(kv.second), persistent, version)});
  for (const std::string &u : s.uplink_order)
    uplinks.push_back(BlobItem{u, 0, uplink_blob(s.uplinks.at(u), persistent, version)});
  return encode_items(
      version,
      {BlobItem{"name", 0, s.name}, BlobItem{"id", 0, s.dvs_id},
       BlobItem{"maxPorts", 0, u32_data(s.max_ports)},
       BlobItem{"version", 0, u32_data(s.version)},
       BlobItem{"associated", 0, u32_data(s.associated ? 1 : 0)},
       BlobItem{"global", 0, encode_items(version, prop_items(s.glob_props, persistent))},
       BlobItem{"host", 0, encode_items(version, prop_items(s.host_props, persistent))},
       BlobItem{"ports", 0, encode_items(version, ports)},
       BlobItem{"uplinks", 0, encode_items(version, uplinks)}});
}

std::string state_blob(bool persistent, uint32_t version) {
  std::vector<BlobItem> switches;
  SwitchStore &st = switch_store();
  // Switches are walked in creation order from serial 0. A switch without an alias is left out,
  // since the alias is its item name and switch_in refuses an empty key.
  for (Switch *s = st.next_created(0); s; s = st.next_created(s->serial))
    if (!s->alias.empty()) switches.push_back(BlobItem{s->alias, 0, switch_blob(*s, persistent, version)});
  return encode_items(version, switches);
}

HYP_ReturnStatus apply_state(const void *p, size_t room) {
  std::vector<BlobItem> items;
  if (!decode_items(p, room, &items)) return kBadParam;
  std::vector<SwitchImage> images;
  std::unordered_set<std::string> aliases;
  for (const BlobItem &i : items) {
    images.emplace_back();
    // Every switch is parsed, with unique aliases, before anything is applied, so a malformed blob
    // returns kBadParam and leaves the store untouched.
    if (i.type != 0 || !aliases.insert(i.name).second || !switch_in(i.name, i.data, &images.back()))
      return kBadParam;
  }
  // Worked on a copy, kept only when every switch went in.
  SwitchStore next = switch_store();
  for (const SwitchImage &im : images) {
    HYP_ReturnStatus r = apply_switch(next, im);
    // The first refused switch returns its status and the copy is dropped, so the store stays as
    // it was.
    if (r != kOk) return r;
  }
  switch_store() = std::move(next);
  return kOk;
}

HYP_ReturnStatus add_port_from(const std::string &sw, const std::string &dvport, const void *p,
                               size_t room) {
  SwitchStore &st = switch_store();
  // The blob is read only for a switch that exists.
  if (!st.find(sw)) return kNotFound;
  // Without a blob, the port is made with connect id 0 and no external id.
  if (!p) return st.add_port(sw, dvport, 0, nullptr);
  // The blob's own length bounds what is read of it.
  std::vector<BlobItem> whole;
  // decode_items has checked that the header's total lies within room, and that check is what lets
  // blob_length size the copy below.
  if (!decode_items(p, room, &whole)) return kBadParam;
  PortImage im;
  if (!port_in(dvport, std::string(static_cast<const char *>(p), blob_length(p)), &im))
    return kBadParam;
  // The port is added to the live store, not a copy, so a prop refused after that leaves the added
  // port in place.
  return new_port(st, sw, im);
}

}  // namespace dpsim
