from typing import Any, Callable, overload

from _libdpcli import SwigPyObject, swigvarlink

__all__ = ["Record", "RecordType", "GlobalVariables", "variable"]

class _Destroy:
    @overload
    def __get__(self, cls: None, owner: type | None = None) -> _Destroy: ...
    @overload
    def __get__(self, cls: RecordType, owner: type | None = None) -> Callable[[Any], None] | None: ...

class RecordType(type):
    __swig_destroy__: _Destroy

class Record(metaclass=RecordType):
    this: SwigPyObject
    @property
    def thisown(self) -> bool: ...
    @thisown.setter
    def thisown(self, value: object) -> None: ...

def variable(name: str) -> property: ...

class GlobalVariables:
    def __init__(self, cvar: swigvarlink) -> None: ...
