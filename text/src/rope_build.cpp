#include "rope_build.hpp"

#include "load_scan.hpp"
#include "parallel_split.hpp"
#include "utf8_scan.hpp"
#include "codec/utf8_valid.hpp"

#include <core/fatal.hpp>

#include <algorithm>
#include <atomic>
#include <new>

namespace text::detail {

Chunk::~Chunk() {
    delete[] first_leaves;
}

void release_chunk(Chunk* c) {
    if (c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete c;
}

namespace {

bool among_first_leaves(const Chunk* chunk, const Leaf* leaf) {
    const auto at = reinterpret_cast<std::uintptr_t>(leaf);
    const auto first = reinterpret_cast<std::uintptr_t>(chunk->first_leaves);
    return at - first < chunk->first_leaf_count * sizeof(Leaf);
}

} // namespace

void release(Node* n) {
    if (n == nullptr || n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (n->height == 0) {
        Leaf* leaf = as_leaf(n);
        Chunk* chunk = leaf->chunk;
        // A leaf of the chunk's first allocation goes with the chunk.
        if (!among_first_leaves(chunk, leaf))
            delete leaf;
        release_chunk(chunk);
        return;
    }
    Inner* inner = as_inner(n);
    for (std::size_t i = 0; i < inner->count; ++i)
        release(inner->child()[i]);
    inner->~Inner();
    ::operator delete(static_cast<void*>(inner));
}

TextSummary summary_of(const Counts& c) {
    return TextSummary{c.bytes, c.chars, c.breaks, c.line_feeds};
}

std::uint32_t narrow(std::size_t value) {
    if (value > Rope::kMaxBytes)
        core::fatal("rope text larger than 4 GiB");
    return static_cast<std::uint32_t>(value);
}

Counts counts_of(const TextSummary& s) {
    return Counts{narrow(s.bytes), narrow(s.chars), narrow(s.breaks), narrow(s.line_feeds)};
}

Counts operator+(const Counts& a, const Counts& b) {
    return Counts{narrow(std::size_t{a.bytes} + b.bytes), narrow(std::size_t{a.chars} + b.chars),
                  narrow(std::size_t{a.breaks} + b.breaks), narrow(std::size_t{a.line_feeds} + b.line_feeds)};
}

// Takes one reference to the chunk for the new leaf.
Node* make_leaf(Chunk* chunk, std::size_t begin, const Counts& sum) {
    detail::retain_chunk(chunk);
    Leaf* leaf = new Leaf;
    leaf->chunk = chunk;
    leaf->begin = narrow(begin);
    if (!leaf->set_sum(sum))
        core::fatal("rope leaf longer than its counts hold");
    return leaf;
}

Node* make_leaf(Chunk* chunk, std::size_t begin, const TextSummary& sum) {
    return make_leaf(chunk, begin, counts_of(sum));
}

Node* make_leaf_scanned(Chunk* chunk, std::size_t begin, std::size_t size) {
    return make_leaf(chunk, begin, detail::summarize(std::string_view(chunk->data() + begin, size)));
}

namespace {

// The editing thread's append chunk: one reference held here until the chunk is full or the thread ends.
struct AppendChunk {
    Chunk* chunk = nullptr;
    ~AppendChunk() {
        if (chunk)
            detail::release_chunk(chunk);
    }
    // A chunk with room for n more bytes.
    Chunk* with_room(std::size_t n) {
        if (chunk == nullptr || chunk->bytes.size() + n > chunk->bytes.capacity()) {
            if (chunk)
                detail::release_chunk(chunk);
            chunk = new Chunk;
            chunk->bytes.reserve(kAppendChunkBytes);
        }
        return chunk;
    }
};

thread_local AppendChunk append_chunk;

} // namespace

// A leaf over a copy of small text, kept in the append chunk so it costs no allocation of its own.
Node* small_leaf(std::string_view first, std::string_view second, const Counts& sum) {
    Chunk* chunk = append_chunk.with_room(first.size() + second.size());
    std::size_t begin = chunk->bytes.size();
    chunk->bytes.append(first);
    chunk->bytes.append(second);
    return make_leaf(chunk, begin, sum);
}

Node* small_leaf(std::string_view first, std::string_view second, const TextSummary& sum) {
    return small_leaf(first, second, counts_of(sum));
}

// Whether typing at the end of this leaf can grow it in place: it ends where its chunk ends and the chunk
// has room.
bool can_grow(const Leaf* leaf, std::size_t n) {
    const Chunk* chunk = leaf->chunk;
    return chunk == append_chunk.chunk && leaf->begin + leaf->bytes() == chunk->bytes.size() &&
           chunk->bytes.size() + n <= chunk->bytes.capacity() && leaf->bytes() + n <= kLeafBytes;
}

// Takes over the children's references.
Node* make_inner(std::uint8_t height, Node* const* kids, std::size_t n) {
    if (n == 0 || n > kMaxChildren)
        core::fatal("rope node with a bad number of children");
    Inner* inner = new (::operator new(sizeof(Inner) + n * sizeof(Node*))) Inner;
    inner->height = height;
    inner->count = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        inner->child()[i] = kids[i];
        inner->sum = inner->sum + detail::counts(kids[i]);
    }
    return inner;
}

// The character boundary at or before byte `at` (UTF-8 text: at most three bytes back).
std::size_t cut_point(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size())
        return bytes.size();
    std::size_t c = at;
    while (c > 0 && at - c < 3 && detail::is_continuation(static_cast<unsigned char>(bytes[c])))
        --c;
    return detail::is_continuation(static_cast<unsigned char>(bytes[c])) ? at : c;
}

namespace {

// Leaves over the chunk's bytes, appended to out, taking the chunk's one reference. Leaves are evenly
// sized and each one's ends follow from its index alone, so a large text is cut and counted by a few
// threads at once. Given `check`, each task also checks the bytes of its leaves (in the same pass as it
// counts them where the processor has AVX-512, else first, from the block at or before its first leaf's
// start): on bytes that are not valid UTF-8 or hold a carriage return, nothing is appended, the chunk is
// left to the caller and the result is NotPlain. Given `census`, the tasks also take the bytes' control
// census on the same pass; bytes it calls binary append nothing either, and the result is Binary.
ChunkLoad leaves_over_chunk(Chunk* chunk, std::vector<Node*>& out, codec::utf8_check::PieceCheck check,
                            ControlCensus* census = nullptr) {
    const std::string_view all = chunk->whole();
    const std::size_t size = all.size();
    // Evenly sized leaves of at most kLeafBytes - 3 bytes, plus up to three where a leaf's start moves back
    // to a character boundary.
    const std::size_t count = (size + kLeafBytes - 4) / (kLeafBytes - 3);
    auto boundary = [&](std::size_t k) { return k == count ? size : cut_point(all, k * size / count); };
    // Threads count the leaves while this thread makes them, so they all come from this thread's heap.
    std::vector<TextSummary> sums(count);
    const std::size_t tasks = std::min(detail::tasks_for(size), count);
    const std::size_t first = out.size();
    out.reserve(first + count);
    std::atomic<bool> refused{false};
    const auto* base = reinterpret_cast<const unsigned char*>(all.data());
    constexpr std::size_t block = codec::utf8_check::kBlockBytes;
    // Where the processor allows, each block is checked and counted at once: the leaves' ends are found
    // first, since a block's counts are dealt out to the leaves that share it.
    const bool checked_while_counted = check != nullptr && detail::has_avx512_load_scan();
    std::vector<std::size_t> ends(checked_while_counted ? count : 0);
    std::vector<ControlCensus> censuses(census != nullptr ? tasks : 0);
    Leaf* leaves = nullptr;
    detail::run_tasks(
        tasks,
        [&](std::size_t task) {
            std::size_t from = count * task / tasks;
            std::size_t to = count * (task + 1) / tasks;
            std::size_t begin = boundary(from);
            if (checked_while_counted) {
                if (refused.load(std::memory_order_relaxed))
                    return;
                for (std::size_t k = from; k < to; ++k)
                    ends[k] = boundary(k + 1);
                const detail::LoadScan scanned =
                    census != nullptr
                        ? detail::scan_leaves_avx512(base, begin, ends.data() + from, to - from, sums.data() + from,
                                                     censuses[task])
                        : detail::scan_leaves_avx512(base, begin, ends.data() + from, to - from, sums.data() + from);
                if (!scanned.valid || scanned.carriage_return)
                    refused.store(true, std::memory_order_relaxed);
                return;
            }
            if (census != nullptr)
                censuses[task] = detail::control_census(all.substr(begin, boundary(to) - begin));
            if (check != nullptr) {
                // The tasks' checked spans meet at block edges, so together they cover every byte once.
                const bool last = task + 1 == tasks;
                const std::size_t check_begin = task == 0 ? 0 : begin / block * block;
                const std::size_t check_end = last ? size : boundary(to) / block * block;
                if (refused.load(std::memory_order_relaxed))
                    return;
                const codec::Utf8Check checked = check(codec::utf8_check::Piece{base, check_begin, check_end, last});
                if (!checked.valid || checked.carriage_return) {
                    refused.store(true, std::memory_order_relaxed);
                    return;
                }
            }
            for (std::size_t k = from; k < to; ++k) {
                std::size_t end = boundary(k + 1);
                sums[k] = detail::summarize(all.substr(begin, end - begin));
                begin = end;
            }
        },
        [&] {
            leaves = new Leaf[count];
            for (std::size_t k = 0; k < count; ++k)
                out.push_back(&leaves[k]);
        });
    ChunkLoad load = refused.load() ? ChunkLoad::NotPlain : ChunkLoad::Loaded;
    if (load == ChunkLoad::Loaded && census != nullptr) {
        for (const ControlCensus& part : censuses)
            census->add(part);
        if (census->binary(size))
            load = ChunkLoad::Binary;
    }
    if (load != ChunkLoad::Loaded) {
        delete[] leaves;
        out.resize(first);
        return load;
    }
    chunk->first_leaves = leaves;
    chunk->first_leaf_count = count;
    std::size_t begin = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // The chunk's references for these leaves are taken below, all at once.
        Leaf* leaf = detail::as_leaf(out[first + k]);
        leaf->chunk = chunk;
        leaf->begin = narrow(begin);
        if (!leaf->set_sum(counts_of(sums[k])))
            core::fatal("rope leaf longer than its counts hold");
        begin += sums[k].bytes;
    }
    chunk->refs.fetch_add(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
    detail::release_chunk(chunk);
    return ChunkLoad::Loaded;
}

} // namespace

void leaves_for_text(std::string text, std::vector<Node*>& out) {
    if (text.empty())
        return;
    if (text.size() <= kSmallLeafBytes) {
        out.push_back(small_leaf(text, {}, detail::summarize(text)));
        return;
    }
    Chunk* chunk = new Chunk;
    chunk->bytes = std::move(text);
    (void)leaves_over_chunk(chunk, out, nullptr);
}

bool checked_leaves_for_text(std::string& text, std::vector<Node*>& out) {
    const codec::utf8_check::PieceCheck check = codec::utf8_check::vector_check();
    if (text.size() <= kSmallLeafBytes || check == nullptr) {
        const codec::Utf8Check checked = codec::check_utf8(text);
        if (!checked.valid || checked.carriage_return)
            return false;
        leaves_for_text(std::move(text), out);
        return true;
    }
    Chunk* chunk = new Chunk;
    chunk->bytes = std::move(text);
    if (leaves_over_chunk(chunk, out, check) == ChunkLoad::Loaded)
        return true;
    text = std::move(chunk->bytes);
    delete chunk;
    return false;
}

ChunkLoad checked_leaves_for_handed(std::string_view bytes, std::shared_ptr<const void> owner,
                                    std::vector<Node*>& out) {
    if (bytes.empty())
        return ChunkLoad::Loaded;
    const codec::utf8_check::PieceCheck check = codec::utf8_check::vector_check();
    if (bytes.size() <= kSmallLeafBytes || check == nullptr) {
        if (detail::control_census(bytes).binary(bytes.size()))
            return ChunkLoad::Binary;
        const codec::Utf8Check checked = codec::check_utf8(bytes);
        if (!checked.valid || checked.carriage_return)
            return ChunkLoad::NotPlain;
        if (bytes.size() <= kSmallLeafBytes) {
            out.push_back(small_leaf(bytes, {}, detail::summarize(bytes)));
            return ChunkLoad::Loaded;
        }
    }
    Chunk* chunk = new Chunk;
    chunk->outside = bytes.data();
    chunk->outside_size = bytes.size();
    chunk->owner = std::move(owner);
    ControlCensus census;
    const ChunkLoad load = leaves_over_chunk(chunk, out, check, check != nullptr ? &census : nullptr);
    if (load != ChunkLoad::Loaded)
        delete chunk;
    return load;
}

// Groups nodes of one height into as few parents as fit, evenly sized, until one node remains.
Node* build_up(std::vector<Node*> level) {
    if (level.empty())
        return nullptr;
    while (level.size() > 1) {
        std::size_t groups = (level.size() + kMaxChildren - 1) / kMaxChildren;
        std::vector<Node*> next;
        next.reserve(groups);
        std::size_t at = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            std::size_t take = (level.size() - at) / (groups - g);
            next.push_back(make_inner(static_cast<std::uint8_t>(level[0]->height + 1), &level[at], take));
            at += take;
        }
        level = std::move(next);
    }
    return level[0];
}

} // namespace text::detail
