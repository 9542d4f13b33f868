#include <file_manager/app/bounded_job.hpp>
#include <file_manager/app/context/head_job.hpp>
#include <file_manager/app/open_files.hpp>
#include <file_manager/emulators/amiga_choice.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/emulators/head.hpp>
#include <file_manager/emulators/readiness.hpp>
#include <file_manager/pane/filesystem_work.hpp>

#include <run/context/setup_context.hpp>

#include <fmt/format.h>
#include <core/try.hpp>

namespace file_manager::app::context {

namespace {

using Variant = emulators::FileKind::Variant;
using emulators::Emulator;

Result<std::vector<std::uint8_t>> read_through_provider(const ProviderRouter& router, const EntryId& entry,
                                                        std::size_t cap) {
    auto reader = TAMLORE_TRY(router.open_read(entry));
    std::vector<std::uint8_t> head(cap);
    std::size_t filled = 0;
    while (filled < cap) {
        auto got = reader->read(std::span(head).subspan(filled));
        if (!got) {
            return std::unexpected(ProviderError{ProviderErrorKind::Other, got.error().message});
        }
        if (*got == 0) {
            break;
        }
        filled += *got;
    }
    head.resize(filled);
    return head;
}

// A local file is read without blocking and only when it is a regular file, so a FIFO or a device
// under the pointer never stalls the job.
Result<std::vector<std::uint8_t>> read_local(const std::filesystem::path& path, std::size_t cap) {
    auto head = emulators::read_head_len(path, cap);
    if (!head) {
        return std::unexpected(ProviderError{ProviderErrorKind::Other, head.error().message()});
    }
    return std::move(*head);
}

// The shared set-up as read for one menu; none when it is unreadable or did not answer in time.
using SetupRead = std::optional<run::setup::Setup>;

std::optional<Emulator> emulator_for(const HeadJob& job, Variant kind, const SetupRead& setup) {
    switch (kind) {
    case Variant::C64Program:
    case Variant::C64Image:
    case Variant::C64Cartridge:
        return Emulator::Vice;
    case Variant::Mega65Program:
        return Emulator::Xemu;
    case Variant::AmigaExecutable:
        return emulators::amiga_emulator_in(job.amiga_choice, setup ? *setup : run::setup::Setup());
    case Variant::AdfImage:
        return setup ? emulators::amiga_emulator_in(job.floppy_choice, *setup) : Emulator::Amiberry;
    case Variant::HdfImage:
        return Emulator::Amiberry;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> emulator_hint(const HeadJob& job, Emulator emulator, Variant kind, const SetupRead& setup) {
    bool ready = false;
    if (setup) {
        const run::context::SetupContext context(std::nullopt, job.keychain, "Emulators", *setup);
        const auto path = emulators::current_search_path();
        ready = kind == Variant::AdfImage || kind == Variant::HdfImage
                    ? !emulators::floppy_readiness(context, emulator, path).has_value()
                    : emulators::readiness(context, emulator, path).has_value();
    }
    if (ready) {
        return std::nullopt;
    }
    return fmt::format("{} is not set up yet — this offers Set up…", emulators::label(emulator));
}

std::optional<std::string> machine_hint(Variant kind, const SetupRead& setup) {
    if (!setup) {
        return std::nullopt;
    }
    if (kind == Variant::Mega65Program) {
        const bool set = setup->tool("mega65-etherload", "program") || setup->managed("mega65-etherload", "program");
        return set ? std::nullopt : std::optional<std::string>("etherload is not set yet — this offers Set up…");
    }
    const bool apollo = kind == Variant::AmigaExecutable;
    if (setup->default_machine(apollo ? run::setup::Kind::Apollo : run::setup::Kind::C64u)) {
        return std::nullopt;
    }
    return fmt::format("No {} saved yet — this offers Set up…", apollo ? "Apollo" : "C64 Ultimate");
}

// Where the right-clicked file is: a file elsewhere (on a machine, in a disk image) cannot run yet, so its rows
// are greyed and only name the emulator; whether the emulator and the machine are set up is not looked at.
enum class Where { ThisComputer, Elsewhere };

RunFacts facts_over(const HeadJob& job, Variant kind, const SetupRead& setup, Where where) {
    RunFacts facts;
    if (auto emulator = emulator_for(job, kind, setup)) {
        facts.emulator = std::string(emulators::label(*emulator));
        if (where == Where::ThisComputer)
            facts.emulator_hint = emulator_hint(job, *emulator, kind, setup);
    }
    if (where == Where::ThisComputer)
        facts.machine_hint = machine_hint(kind, setup);
    return facts;
}

// The set-up and the emulators it names are looked at within a time limit: a set-up that does not answer
// in time reads as an unreadable one, so the menu never stays at "Reading the file…".
RunFacts run_facts(const HeadJob& job, const emulators::FileKind& kind, Where where) {
    auto found = background::run_within<RunFacts>(
        std::make_shared<background::Gate>(), job.set_up_limit, job.set_up_limit,
        [job, kind = kind.variant, where](background::Gate&) {
            auto setup = job.setup_file.read();
            return facts_over(job, kind, setup ? SetupRead(std::move(*setup)) : std::nullopt, where);
        });
    return found.answer ? std::move(*found.answer) : facts_over(job, kind.variant, std::nullopt, where);
}

OpenerRefusal bounded_never_open(LocationKind kind, const std::string& label, const std::filesystem::path& path) {
    auto decided =
        filesystem_work<OpenerRefusal>(kind, label, [&path]() -> Result<OpenerRefusal> { return never_open(path); });
    // A mount that does not answer cannot tell whether the file would run.
    return decided ? *decided : OpenerRefusal(std::string(unreadable_permissions_reason));
}

} // namespace

Message run_head_job(const HeadJob& job) {
    auto loaded = [&job](Result<std::vector<std::uint8_t>> result, HeadFacts facts) {
        return Message(msg::Context{context_msg::HeadLoaded{job.entry.id, std::move(result), std::move(facts)}});
    };
    auto place = job.router->location_context(job.entry.id.location);
    if (!place) {
        return loaded(std::unexpected(place.error()), {});
    }
    const auto& [kind, label] = *place;
    auto head = filesystem_work<std::vector<std::uint8_t>>(kind, label, [&job]() {
        return job.local ? read_local(*job.local, job.cap) : read_through_provider(*job.router, job.entry.id, job.cap);
    });
    HeadFacts facts;
    if (job.local) {
        facts.never_open = bounded_never_open(kind, label, *job.local);
        facts.opener_checked = true;
    }
    if (!head) {
        return loaded(std::move(head), std::move(facts));
    }
    if (job.local) {
        facts.opens_in_editor = opening::text_opens_in_editor(*job.local, *head, facts.never_open);
    }
    const auto name = host_path::bytes_path(job.entry.host_name);
    const auto classified = name ? emulators::classify(name->native(), *head) : std::nullopt;
    if (classified) {
        facts.run = run_facts(job, *classified, job.local ? Where::ThisComputer : Where::Elsewhere);
    }
    return loaded(std::move(head), std::move(facts));
}

Message run_opener_check(const SharedRouter& router, const EntryId& entry, const std::filesystem::path& local) {
    auto place = router->location_context(entry.location);
    OpenerRefusal refusal = place ? bounded_never_open(place->first, place->second, local)
                                  : OpenerRefusal(std::string(unreadable_permissions_reason));
    return msg::Context{context_msg::OpenerChecked{entry, std::move(refusal)}};
}

} // namespace file_manager::app::context
