"""Statuses: every library call answers a HYP_ReturnStatus, an int that
HYP_ReturnStatusToString turns into a text and the module's constants name.

Runs on the simulated host.
"""
import libdpcli as dp

# The status constants run from HYP_OK to HYP_LAST_ERR, in the module's
# order; another constant of the same value (HYP_FALSE is 0 too) does not
# rename a status.
NAMES = {dp.HYP_OK: "HYP_OK"}
for name, value in vars(dp).items():
    if name.startswith("HYP_") and isinstance(value, int) \
            and dp.HYP_FAILURE <= value <= dp.HYP_LAST_ERR:
        NAMES.setdefault(value, name)


def describe(status: int) -> str:
    return f"{NAMES.get(status, hex(status))}: {dp.HYP_ReturnStatusToString(status)}"


for status in (dp.HYP_OK, dp.HYP_NOT_FOUND, dp.HYP_EXISTS, dp.HYP_BAD_PARAM):
    print(describe(status))

# A call that fails answers its status; it does not raise.
print(describe(dp.VSDVS_DestroyVSwitch("no-such-switch")))

# A value that is no status still has a text.
print(describe(12345))
