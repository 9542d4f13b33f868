#pragma once

// The studio's side of building and running: refusals as notices, saving before a build, starting the build
// service, running the built program, and the distribution-image worker.

#include <studio/app/update.hpp>

namespace studio::app::build_flow {

// Saves every modified document, then builds; nothing builds before its save succeeded.
Task start_build(StudioApp& app);
Task launch_build(StudioApp& app);
// A build that failed before its tool ran: the Build tab shows why, and a tool that is not set up points at
// the machine's set-up entry.
void build_refused(StudioApp& app);
// A job finds the program to run and plans its run; the run service then starts it.
Task run_artifact(StudioApp& app);
void run_planned(StudioApp& app, msg::RunPlanned planned);
void start_distribution_image(StudioApp& app);
// Machine ▸ Put Assets on MEGA65: a job plans the copy of the target's distribution contents, and then they go
// to the card's root on a worker.
Task send_assets(StudioApp& app);
void assets_planned(StudioApp& app, msg::AssetsPlanned planned);

// The editor reported the end of a save-all.
Task save_all_finished(StudioApp& app, std::uint64_t ticket);
void save_all_failed(StudioApp& app, std::uint64_t ticket, const std::string& message);

// Starts a worker thread that sends one result; a thread the system refuses is a failure notice.
std::optional<core::Receiver<WorkerResult>> start_worker(StudioApp& app, std::function<WorkerResult()> job);

} // namespace studio::app::build_flow
