"""Reads the headers of a PE file (a Windows program or library): the
processor it is built for, its data directories, and where in the file an
address of the loaded image lies. Shared by the checks of the built programs'
import and export tables."""

import struct


class PeImage:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = data = f.read()
        if data[:2] != b"MZ":
            raise ValueError("not a PE file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self._directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        table = optional + optional_size
        self._spans = []
        for i in range(sections):
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self._spans.append((vaddr, max(vsize, raw_size), raw_ptr))

    def directory(self, index):
        """(address, size) of a data directory: 0 exports, 1 imports."""
        return struct.unpack_from("<II", self.data, self._directories + 8 * index)

    def offset(self, rva):
        for vaddr, size, raw_ptr in self._spans:
            if vaddr <= rva < vaddr + size:
                return raw_ptr + rva - vaddr
        raise ValueError("address 0x%x outside every section" % rva)

    def text(self, rva):
        """The NUL-terminated name at an address."""
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace")
