#pragma once

// The arms of `App::update`, one overload per message, grouped by the file that defines them. There is no
// catch-all: a message without an arm here does not compile.

#include <file_manager/app/app.hpp>

namespace file_manager::app::arms {

// update_panes.cpp: close handshake, listings, opening, selection, navigation, window.
Task on(App&, msg::RequestClose&&);
Task on(App&, msg::ConfirmClose&&);
Task on(App&, msg::CancelClose&&);
Task on(App&, msg::HostTick&&);
Task on(App&, msg::AnimationTick&&);
Task on(App&, msg::Refreshed&&);
Task on(App&, msg::ChildrenListed&&);
Task on(App&, msg::Listed&&);
Task on(App&, msg::Created&&);
Task on(App&, msg::OpenEntry&&);
Task on(App&, msg::ToggleExpand&&);
Task on(App&, msg::RowClicked&&);
Task on(App&, msg::HoverRow&&);
Task on(App&, msg::FocusPane&&);
Task on(App&, msg::SelectAll&&);
Task on(App&, msg::ToggleHidden&&);
Task on(App&, msg::GoParent&&);
Task on(App&, msg::GoBack&&);
Task on(App&, msg::GoForward&&);
Task on(App&, msg::SwapSides&&);
Task on(App&, msg::Scrolled&&);
Task on(App&, msg::WindowOpened&&);
Task on(App&, msg::WindowResized&&);
Task on(App&, msg::ModifiersChanged&&);
Task on(App&, msg::QueueTick&&);
Task on(App&, msg::ConfirmDialog&&);
Task on(App&, msg::BeginCreate&&);

} // namespace file_manager::app::arms

namespace file_manager::app::arms {

// update_cards.cpp: picker, bookmarks, dock, cards, menus, look and columns.
Task on(App&, msg::OpenPicker&&);
Task on(App&, msg::PickerInput&&);
Task on(App&, msg::PickPlace&&);
Task on(App&, msg::ClosePicker&&);
Task on(App&, msg::ToggleBookmark&&);
Task on(App&, msg::ToggleDock&&);
Task on(App&, msg::DockTab&&);
Task on(App&, msg::ShowCard&&);
Task on(App&, msg::CloseCards&&);
Task on(App&, msg::SettingsSection&&);
Task on(App&, msg::EmulatorSettingsChosen&&);
Task on(App&, msg::MenuCommand&&);
Task on(App&, msg::ShowMenuBar&&);
Task on(App&, msg::SetTheme&&);
Task on(App&, msg::NextTheme&&);
Task on(App&, msg::TextSize&&);
Task on(App&, msg::CursorMoved&&);
Task on(App&, msg::StartColumnResize&&);
Task on(App&, msg::EndColumnResize&&);
Task on(App&, msg::ToggleColumn&&);
Task on(App&, msg::ExactSizes&&);

} // namespace file_manager::app::arms

namespace file_manager::app::arms {

// update_dialogs.cpp: the mutation dialogs, the queue's answers and finished operations.
Task on(App&, msg::BeginRename&&);
Task on(App&, msg::BeginDelete&&);
Task on(App&, msg::BeginTransfer&&);
Task on(App&, msg::DialogInput&&);
Task on(App&, msg::DiskIdInput&&);
Task on(App&, msg::DiskNameInput&&);
Task on(App&, msg::ImageFormat&&);
Task on(App&, msg::ImageFilesystem&&);
Task on(App&, msg::TransferFileType&&);
Task on(App&, msg::CancelDialog&&);
Task on(App&, msg::CancelJob&&);
Task on(App&, msg::ClearFinished&&);
Task on(App&, msg::ConflictName&&);
Task on(App&, msg::ResolveConflict&&);
Task on(App&, msg::OperationFinished&&);

} // namespace file_manager::app::arms

namespace file_manager::app::arms {

// update_connections.cpp: the connections card, SSHFS mounts and retro targets.
Task on(App&, msg::OpenConnections&&);
Task on(App&, msg::ConnectionsSection&&);
Task on(App&, msg::CancelDisconnect&&);
Task on(App&, msg::CancelRemoveMachine&&);
Task on(App&, msg::SshfsRemote&&);
Task on(App&, msg::SshfsMountPoint&&);
Task on(App&, msg::RetroHost&&);
Task on(App&, msg::ApolloHostInput&&);
Task on(App&, msg::Mega65Tool&&);
Task on(App&, msg::Mega65Address&&);
Task on(App&, msg::MachineNameInput&&);
Task on(App&, msg::ConnectSshfs&&);
Task on(App&, msg::UseSshfsConnection&&);
Task on(App&, msg::OpenSshfsMount&&);
Task on(App&, msg::ForgetSshfsConnection&&);
Task on(App&, msg::SshfsConnected&&);
Task on(App&, msg::DisconnectMount&&);
Task on(App&, msg::ConfirmDisconnectMount&&);
Task on(App&, msg::SshfsDisconnected&&);
Task on(App&, msg::ConnectUltimate&&);
Task on(App&, msg::ConnectApollo&&);
Task on(App&, msg::ConnectMega65&&);
Task on(App&, msg::Mega65WarningAccept&&);
Task on(App&, msg::Mega65WarningCancel&&);
Task on(App&, msg::UltimateConnected&&);
Task on(App&, msg::ApolloConnected&&);
Task on(App&, msg::Mega65Connected&&);
Task on(App&, msg::SaveUltimateMachine&&);
Task on(App&, msg::SaveApolloMachine&&);
Task on(App&, msg::SaveMega65Machine&&);
Task on(App&, msg::OpenRetroTarget&&);
Task on(App&, msg::DisconnectRetro&&);
Task on(App&, msg::ConfirmDisconnectRetro&&);

// update_machines.cpp: the machines of the shared set-up.
Task on(App&, msg::ConnectMachine&&);
Task on(App&, msg::RemoveMachine&&);
Task on(App&, msg::ConfirmRemoveMachine&&);
Task on(App&, msg::MachineSaved&&);
Task on(App&, msg::ToolSaved&&);
Task on(App&, msg::MachineRemoved&&);
Task on(App&, msg::SetupRefreshed&&);
Task on(App&, msg::CardLooked&&);

// update_connections.cpp: a connection that saves its machine, once the set-up said it may be written.
Task connect_checked(App&, machines::CardLook::For connection);

} // namespace file_manager::app::arms

namespace file_manager::app::arms {

// update_keys.cpp: window events, keys and the context menu.
Task on(App&, msg::Event&&);
Task on(App&, msg::Key&&);
Task on(App&, msg::Context&&);

// open/update_open.cpp: opening files and the run commands' start.
Task on(App&, msg::Run&&);

// update_hex.cpp: the hex viewer card.
Task on(App&, msg::Hex&&);

// embedding.cpp: what the embedded file manager reads once it is made.
Task on(App&, msg::SettingsRead&&);
Task on(App&, msg::StartingPlacesFound&&);
Task on(App&, msg::SshfsMountsSeen&&);

} // namespace file_manager::app::arms
