"""Records and their fields: make a record, write and read its fields, reach
the records inside it, and a table sized for its entries.

Runs anywhere: records are plain memory, no library call is made.
"""
import inspect

import libdpcli as dp

# A zero-filled record that Python owns: freed when it goes.
entry = dp.VSMACEntry()
entry.portID = 0x4000001
entry.vid = 100
print("port", hex(entry.portID), "vlan", entry.vid, "mac", entry.macAddress)

# A field takes what its C type holds, no more.
try:
    entry.vid = 70000  # hyp_VlanID: 16 bits
except OverflowError as error:
    print("refused:", error)

# A record inside another is a view of the outer record's memory.
signature = dp.hyp_MgmtApiSignature()
vendor = signature.vendor
vendor.string = "acme"
print("vendor", signature.vendor.string)

# A table sized for its entries, indexed and iterated by entry.
uplinks = dp.VSUplinks(2)
uplinks[1] = "vmnic1"
print("entries", uplinks.numEntries, list(uplinks))

# Each class documents its layout; constructors show their arguments.
doc = inspect.getdoc(dp.VSUplinks) or ""
print(doc.splitlines()[0])
print("VSUplinks" + str(inspect.signature(dp.VSUplinks)))
