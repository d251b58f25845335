"""Mirror session tables made by the module, for the tests that hand them to
the library."""

import _libdpcli as m


def mirror_session_table(made, version, sessions):
    """A table laid out session after session. Each session is (fields,
    dst, src_in, src_out): fields a dict of DVMirrorSession field values,
    each entity list [(type, text)]. The table is appended to made, whose
    owner frees it."""
    total = sum(len(d) + len(i) + len(o) for _, d, i, o in sessions)
    t = m.alloc_dvmirror_session_table(len(sessions), total)
    made.append(t)
    m.DVMirrorSessionTable_version_set(t, version)
    at = 0
    for k, (fields, dst, src_in, src_out) in enumerate(sessions):
        s = m.new_DVMirrorSession()
        for name, value in fields.items():
            getattr(m, f"DVMirrorSession_{name}_set")(s, value)
        m.DVMirrorSession_numDstEntities_set(s, len(dst))
        m.DVMirrorSession_numSrcInEntities_set(s, len(src_in))
        m.DVMirrorSession_numSrcOutEntities_set(s, len(src_out))
        m.DVMirrorSession_startIdx_set(s, at)
        m.DVMirrorSessionTable___setitem__(t, k, s)
        m.delete_DVMirrorSession(s)
        for type_, text in dst + src_in + src_out:
            e = m.DVMirrorSessionTable_get_first_session_entity(t, at)
            m.DVMirrorEntity_type_set(e, type_)
            m.DVMirrorEntity_set_entity(e, text)
            at += 1
    return t
