# Writes Amiga OFS/FFS volumes for the reader's tests, independently of the program: files of every size
# (extension blocks past 72 data blocks), nested folders, names that share a hash chain, hard and soft
# links, and Rigid Disk Block images whose partitions hold such volumes.
#
#   make_adf.py adf OUT ffs|ofs            a floppy with the standard tree
#   make_adf.py rdb OUT [CYLINDERS]        an RDB image with two partitions (DH0 ffs on cylinders 2-20,
#                                          DH1 ofs on 21 to the last; 40 cylinders unless given)
#   make_adf.py hostile OUT                an FFS floppy whose names try to leave their folder: "..", ".",
#                                          "../x", "a/b", a folder "../up", and "small.txt" whose stored
#                                          length runs on over NULs
import struct
import sys

BLOCK = 512


def upper(c, intl):
    if 97 <= c <= 122 or (intl and 224 <= c <= 254 and c != 247):
        return c - 32
    return c


def hash_name(name, intl=False):
    h = len(name)
    for c in name:
        h = (h * 13 + upper(c, intl)) & 0x7FF
    return h % 72


class Volume:
    def __init__(self, blocks, ffs, name):
        self.blocks = blocks
        self.ffs = ffs
        self.data = bytearray(blocks * BLOCK)
        self.root = blocks // 2
        self.used = {0, 1, self.root, self.root + 1}
        self.next = 2
        self.headers = {}
        self.data[0:4] = b"DOS" + bytes([1 if ffs else 0])
        self.root_block = self.new_header(self.root, 1, name, 0)
        self.tables = {self.root: self.root_block}

    def alloc(self):
        while self.next in self.used:
            self.next += 1
        self.used.add(self.next)
        return self.next

    def new_header(self, n, sec_type, name, parent):
        b = bytearray(BLOCK)
        struct.pack_into(">I", b, 0, 2)
        struct.pack_into(">I", b, 4, 0 if sec_type == 1 else n)
        if sec_type == 1:
            struct.pack_into(">I", b, 12, 72)
            struct.pack_into(">I", b, 312, 0xFFFFFFFF)
            struct.pack_into(">I", b, 316, n + 1)
        struct.pack_into(">III", b, 420, 17000, 754, 2825)
        b[432] = len(name)
        b[433:433 + len(name)] = name
        struct.pack_into(">III", b, 472, 17000, 754, 2825)
        struct.pack_into(">III", b, 484, 17000, 754, 2825)
        struct.pack_into(">I", b, 500, parent)
        struct.pack_into(">i", b, 508, sec_type)
        self.headers[n] = b
        return b

    def link_into(self, folder, n, name):
        table = self.headers[folder]
        slot = 24 + hash_name(name) * 4
        head = struct.unpack_from(">I", table, slot)[0]
        struct.pack_into(">I", self.headers[n], 496, head)
        struct.pack_into(">I", table, slot, n)

    def mkdir(self, folder, name):
        n = self.alloc()
        self.new_header(n, 2, name, folder)
        self.link_into(folder, n, name)
        return n

    def add_file(self, folder, name, content):
        n = self.alloc()
        header = self.new_header(n, -3, name, folder)
        per = 512 if self.ffs else 488
        chunks = [content[i:i + per] for i in range(0, len(content), per)]
        data_blocks = [self.alloc() for _ in chunks]
        for i, (block, chunk) in enumerate(zip(data_blocks, chunks)):
            d = bytearray(BLOCK)
            if self.ffs:
                d[0:len(chunk)] = chunk
            else:
                nxt = data_blocks[i + 1] if i + 1 < len(data_blocks) else 0
                struct.pack_into(">IIIII", d, 0, 8, n, i + 1, len(chunk), nxt)
                d[24:24 + len(chunk)] = chunk
                checksum(d)
            self.put(block, d)
        struct.pack_into(">I", header, 324, len(content))
        if data_blocks:
            struct.pack_into(">I", header, 16, data_blocks[0])
        table, table_n, rest = header, n, data_blocks
        while True:
            part, rest = rest[:72], rest[72:]
            struct.pack_into(">I", table, 8, len(part))
            for i, block in enumerate(part):
                struct.pack_into(">I", table, 24 + (71 - i) * 4, block)
            if not rest:
                break
            ext = self.alloc()
            e = bytearray(BLOCK)
            struct.pack_into(">II", e, 0, 16, ext)
            struct.pack_into(">I", e, 500, n)
            struct.pack_into(">i", e, 508, -3)
            self.headers[ext] = e
            struct.pack_into(">I", table, 504, ext)
            table, table_n = e, ext
        self.link_into(folder, n, name)
        return n

    def hard_link(self, folder, name, target):
        n = self.alloc()
        b = self.new_header(n, -4, name, folder)
        struct.pack_into(">I", b, 464, target)
        struct.pack_into(">I", self.headers[target], 468, n)
        self.link_into(folder, n, name)

    def soft_link(self, folder, name, target):
        n = self.alloc()
        b = self.new_header(n, 3, name, folder)
        b[24:24 + len(target)] = target
        self.link_into(folder, n, name)

    def put(self, n, block):
        self.data[n * BLOCK:(n + 1) * BLOCK] = block

    def finish(self):
        for n, b in self.headers.items():
            checksum(b)
            self.put(n, b)
        bitmap = bytearray(BLOCK)
        for i in range(self.blocks - 2):
            if i + 2 not in self.used:
                word = 4 + (i // 32) * 4
                value = struct.unpack_from(">I", bitmap, word)[0] | (1 << (i % 32))
                struct.pack_into(">I", bitmap, word, value)
        total = sum(struct.unpack_from(">I", bitmap, i * 4)[0] for i in range(1, 128)) & 0xFFFFFFFF
        struct.pack_into(">I", bitmap, 0, (-total) & 0xFFFFFFFF)
        self.put(self.root + 1, bitmap)
        return bytes(self.data)


def checksum(block):
    struct.pack_into(">I", block, 20, 0)
    total = sum(struct.unpack_from(">I", block, i * 4)[0] for i in range(128)) & 0xFFFFFFFF
    struct.pack_into(">I", block, 20, (-total) & 0xFFFFFFFF)


def pattern(size, seed):
    x = seed * 2654435761 & 0xFFFFFFFF
    out = bytearray(size)
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def standard_tree(volume):
    r = volume.root
    volume.add_file(r, b"empty", b"")
    volume.add_file(r, b"small.txt", pattern(100, 1))
    big = volume.add_file(r, b"big.bin", pattern(60000, 2))  # past 72 blocks: extension blocks
    devs = volume.mkdir(r, b"Devs")
    s = volume.mkdir(devs, b"S")
    volume.add_file(s, b"Startup-Sequence", pattern(1500, 3))
    # "a" and "q" share a hash chain (both hash to the same slot).
    volume.add_file(devs, b"ab", pattern(10, 4))
    volume.add_file(devs, b"b\xe9", pattern(20, 5))
    for name in (b"chain1", b"chain2", b"chain3"):
        volume.add_file(r, name, name * 3)
    volume.hard_link(r, b"biglink", big)
    volume.soft_link(r, b"soft", b"Devs/S")


def rdb_checksum(block):
    # Disk blocks hold their length in longs at 4 and a checksum at 8 over that many longs.
    longs = struct.unpack_from(">I", block, 4)[0]
    struct.pack_into(">I", block, 8, 0)
    total = sum(struct.unpack_from(">I", block, i * 4)[0] for i in range(longs)) & 0xFFFFFFFF
    struct.pack_into(">I", block, 8, (-total) & 0xFFFFFFFF)


def rdb_image(cylinders):
    heads, sectors = 2, 32
    per_cyl = heads * sectors
    none = 0xFFFFFFFF
    image = bytearray(cylinders * per_cyl * BLOCK)
    rdsk = bytearray(BLOCK)
    rdsk[0:4] = b"RDSK"
    # Length, block size, bad blocks, partition list, file system list, drive init.
    struct.pack_into(">I", rdsk, 4, 64)
    struct.pack_into(">IIIIIII", rdsk, 16, BLOCK, 0, none, 1, 3, none, none)
    struct.pack_into(">III", rdsk, 64, cylinders, sectors, heads)
    struct.pack_into(">IIIII", rdsk, 128, 0, per_cyl * 2 - 1, 2, cylinders - 1, per_cyl)
    rdb_checksum(rdsk)
    image[0:BLOCK] = rdsk
    # A file system header (block 3) whose code is one empty load segment (block 4), as disks that carry
    # their FFS have; readers that follow the header's segment list need one to end.
    fshd = bytearray(BLOCK)
    fshd[0:4] = b"FSHD"
    struct.pack_into(">II", fshd, 4, 64, 0)
    struct.pack_into(">I", fshd, 16, none)
    fshd[32:36] = b"DOS\x01"
    struct.pack_into(">I", fshd, 72, 4)
    rdb_checksum(fshd)
    image[3 * BLOCK:4 * BLOCK] = fshd
    lseg = bytearray(BLOCK)
    lseg[0:4] = b"LSEG"
    struct.pack_into(">I", lseg, 4, 128)
    struct.pack_into(">I", lseg, 16, none)
    rdb_checksum(lseg)
    image[4 * BLOCK:5 * BLOCK] = lseg
    layout = [(b"DH0", True, 2, 20, 2), (b"DH1", False, 21, cylinders - 1, 0)]
    for index, (name, ffs, low, high, nxt) in enumerate(layout):
        part = bytearray(BLOCK)
        part[0:4] = b"PART"
        struct.pack_into(">I", part, 4, 64)
        struct.pack_into(">I", part, 16, nxt if nxt else none)
        part[36] = len(name)
        part[37:37 + len(name)] = name
        # The DOS environment: table size, block size in longs, sector origin, surfaces, sectors per block,
        # blocks per track, reserved blocks; then the cylinder range and the DOS type.
        struct.pack_into(">IIIIIII", part, 128, 16, 128, 0, heads, 1, sectors, 2)
        struct.pack_into(">II", part, 164, low, high)
        part[192:196] = b"DOS" + bytes([1 if ffs else 0])
        rdb_checksum(part)
        image[(1 + index) * BLOCK:(2 + index) * BLOCK] = part
        blocks = (high - low + 1) * per_cyl
        volume = Volume(blocks, ffs, name.lower() + b"vol")
        standard_tree(volume)
        start = low * per_cyl * BLOCK
        image[start:start + blocks * BLOCK] = volume.finish()
    return bytes(image)


if __name__ == "__main__":
    kind, out = sys.argv[1], sys.argv[2]
    if kind == "adf":
        volume = Volume(1760, sys.argv[3] == "ffs", b"Games")
        standard_tree(volume)
        data = volume.finish()
    elif kind == "hostile":
        volume = Volume(1760, True, b"Hostile")
        r = volume.root
        volume.add_file(r, b"small.txt\0\0junk", pattern(100, 1))
        for name in (b"..", b".", b"../x", b"a/b"):
            volume.add_file(r, name, b"escaped")
        up = volume.mkdir(r, b"../up")
        volume.add_file(up, b"x", b"escaped")
        good = volume.mkdir(r, b"good")
        volume.add_file(good, b"inner", b"inner")
        volume.add_file(good, b"../../x", b"escaped")
        data = volume.finish()
    else:
        data = rdb_image(int(sys.argv[3]) if len(sys.argv) > 3 else 40)
    with open(out, "wb") as f:
        f.write(data)
