"""Switches for the diagnostic families' tests, made through the switch
family's own calls: the diagnostic stores read the host's switches."""

import _libdpcli as m


def make_switch(name="dvs0", alias="dvs-alias-0", ports=(), uplinks=()):
    """A switch with DV ports and uplinks; the switch's name."""
    assert m.VSDVS_CreateVSwitch(name, alias, "", 0, 0, 0, 0, 0) == m.HYP_OK
    for dvport in ports:
        assert m.VSDVS_AddDVPort(name, dvport, 0) == m.HYP_OK
    for uplink in uplinks:
        assert m.VSDVS_AddSwitchUplinkPort(name, uplink) == m.HYP_OK
    return name


def port_id(switch, dvport):
    status, number = m.VSDVS_DvPortIDToPortID(switch, dvport)
    assert status == m.HYP_OK
    return number
