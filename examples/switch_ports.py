"""A switch with ports and uplinks: configure it with the VSDVS_ functions,
read it back with the VSHYP_ ones.

Runs on the simulated host (dpsim.reset() starts from an empty one).
"""
import dpsim
import libdpcli as dp

dpsim.reset()

# name, alias, DVS id, max ports, flag, MTU, version, options
assert dp.VSDVS_CreateVSwitch("vs1", "dvs-a", "dvs-id-1", 64, 0, 9000, 1, 0) == dp.HYP_OK
for dvport in ("10", "11"):
    dp.VSDVS_AddDVPort("vs1", dvport, 0)
for uplink in ("vmnic0", "vmnic1"):
    dp.VSDVS_AddSwitchUplinkPort("vs1", uplink)

# A record the caller passes, filled by the library.
info = dp.VSInfo()
dp.VSHYP_GetVSInfo("vs1", info)
print("mtu", info.mtu, "ports", info.activePorts, "of", info.maxPorts)

# Outputs come back after the status, in a list.
status, port_id = dp.VSDVS_DvPortIDToPortID("vs1", "10")
print("port 10 is", hex(port_id))

# A table the library hands out is its own: give it back when done.
status, uplinks = dp.VSHYP_GetUplinks("vs1")
print("uplinks", list(uplinks))
dp.VSHYP_FreeMemory(uplinks)

# The switch list as Python's own record, freed when it goes.
switches = dp.VSHYP_GetSwitchesPy(dp.VS_LIST_PS)
assert switches is not None
print("switches", [switches[i] for i in range(switches.count)])

# Creating what exists, or removing what does not, answers a status.
print(dp.HYP_ReturnStatusToString(dp.VSDVS_AddDVPort("vs1", "10", 0)))
dp.VSDVS_DestroyVSwitch("vs1")
print(dp.HYP_ReturnStatusToString(dp.VSDVS_RemoveDVPort("vs1", "10")))
