"""The checksum of the files laid out at build time (nlpe.dict and
keywords.idf), as nlpe/checksum.h computes it at load: a Fletcher sum in
four lanes of little-endian 32-bit words, taken as 16-byte blocks, the last
padded with zeros. Over a whole file whose checksum field holds zero it is
the file's fileChecksum. Python 3 only: the build scripts that import it
run on the build host."""
import array
import operator
import sys

MASK32 = 0xFFFFFFFF


def lane_checksum(data):
    data = bytes(data) + b"\0" * (-len(data) % 16)
    words = array.array(next(t for t in "IL" if array.array(t).itemsize == 4))
    words.frombytes(data)
    if sys.byteorder != "little":
        words.byteswap()
    h = 0
    for k in range(4):
        lane = words[k::4]
        m = len(lane)
        a = (1 + sum(lane)) & MASK32
        # b is the sum of a after each block: block j's word counts m - j times.
        b = (m + sum(map(operator.mul, lane, range(m, 0, -1)))) & MASK32
        h = (h * 0x9E3779B1 + a) & MASK32
        h = (h * 0x9E3779B1 + b) & MASK32
    return h
