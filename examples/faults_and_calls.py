"""Faults and the call log: with dpsim, make a library function answer a
chosen status or raise, and read the arguments every call received.

Runs on the simulated host only (dpsim needs the stand-in libraries).
"""
import dpsim
import libdpcli as dp

dpsim.reset()  # an empty host, no faults, an empty call log

# An injected result: the function does nothing else.
dpsim.set_result("DVSLoadConfig", dp.HYP_NOT_FOUND)
print("DVSLoadConfig:", dp.HYP_ReturnStatusToString(dp.DVSLoadConfig()))

# An injected raise comes out of the call as that exception.
dpsim.set_raise("KCP_CharDevInit", KeyError, "no device")
try:
    dp.KCP_CharDevInit()
except KeyError as error:
    print("KCP_CharDevInit raised KeyError", error)

dpsim.clear_faults()
print("KCP_CharDevInit:", dp.HYP_ReturnStatusToString(dp.KCP_CharDevInit()))

# Every call is logged with the arguments the library received, texts as
# bytes, faulted calls too.
dp.VSDVS_CreateVSwitch("vs1", "dvs-a", "dvs-id-1", 64, 0, 9000, 1, 0)
print(dpsim.calls("VSDVS_CreateVSwitch"))
print(len(dpsim.calls("KCP_CharDevInit")), "calls of KCP_CharDevInit")
