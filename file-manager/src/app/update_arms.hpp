#pragma once

// The arms of `App::update`, one member per message, grouped by the file that defines them. There is no
// catch-all: a message without an arm here does not compile.

#include <file_manager/app/app.hpp>

namespace file_manager::app::arms {

struct Handler {
    App& app;

    // update_panes.cpp: close handshake, listings, opening, selection, navigation, window.
    Task operator()(msg::RequestClose);
    Task operator()(msg::ConfirmClose);
    Task operator()(msg::CancelClose);
    Task operator()(msg::HostTick);
    Task operator()(msg::AnimationTick);
    Task operator()(msg::Refreshed);
    Task operator()(msg::ChildrenListed);
    Task operator()(msg::Listed);
    Task operator()(msg::Created);
    Task operator()(msg::OpenEntry);
    Task operator()(msg::ToggleExpand);
    Task operator()(msg::RowClicked);
    Task operator()(msg::HoverRow);
    Task operator()(msg::FocusPane);
    Task operator()(msg::SelectAll);
    Task operator()(msg::ToggleHidden);
    Task operator()(msg::GoParent);
    Task operator()(msg::GoBack);
    Task operator()(msg::GoForward);
    Task operator()(msg::SwapSides);
    Task operator()(msg::Scrolled);
    Task operator()(msg::WindowOpened);
    Task operator()(msg::WindowResized);
    Task operator()(msg::ModifiersChanged);
    Task operator()(msg::QueueTick);
    Task operator()(msg::ConfirmDialog);
    Task operator()(msg::BeginCreate);

    // update_cards.cpp: picker, bookmarks, dock, cards, menus, look and columns.
    Task operator()(msg::OpenPicker);
    Task operator()(msg::PickerInput);
    Task operator()(msg::PickPlace);
    Task operator()(msg::ClosePicker);
    Task operator()(msg::ToggleBookmark);
    Task operator()(msg::ToggleDock);
    Task operator()(msg::DockTab);
    Task operator()(msg::ShowCard);
    Task operator()(msg::CloseCards);
    Task operator()(msg::SettingsSection);
    Task operator()(msg::EmulatorSettingsChosen);
    Task operator()(msg::MenuCommand);
    Task operator()(msg::ShowMenuBar);
    Task operator()(msg::SetTheme);
    Task operator()(msg::NextTheme);
    Task operator()(msg::TextSize);
    Task operator()(msg::CursorMoved);
    Task operator()(msg::StartColumnResize);
    Task operator()(msg::EndColumnResize);
    Task operator()(msg::ToggleColumn);
    Task operator()(msg::ExactSizes);

    // update_dialogs.cpp: the mutation dialogs, the queue's answers and finished operations.
    Task operator()(msg::BeginRename);
    Task operator()(msg::BeginDelete);
    Task operator()(msg::BeginTransfer);
    Task operator()(msg::DialogInput);
    Task operator()(msg::DiskIdInput);
    Task operator()(msg::DiskNameInput);
    Task operator()(msg::ImageFormat);
    Task operator()(msg::ImageFilesystem);
    Task operator()(msg::TransferFileType);
    Task operator()(msg::CancelDialog);
    Task operator()(msg::CancelJob);
    Task operator()(msg::ClearFinished);
    Task operator()(msg::ConflictName);
    Task operator()(msg::ResolveConflict);
    Task operator()(msg::OperationFinished);

    // update_connections.cpp: the connections card, SSHFS mounts and retro targets.
    Task operator()(msg::OpenConnections);
    Task operator()(msg::ConnectionsSection);
    Task operator()(msg::CancelDisconnect);
    Task operator()(msg::CancelRemoveMachine);
    Task operator()(msg::SshfsRemote);
    Task operator()(msg::SshfsMountPoint);
    Task operator()(msg::RetroHost);
    Task operator()(msg::ApolloHostInput);
    Task operator()(msg::Mega65Tool);
    Task operator()(msg::Mega65Address);
    Task operator()(msg::MachineNameInput);
    Task operator()(msg::ConnectSshfs);
    Task operator()(msg::UseSshfsConnection);
    Task operator()(msg::OpenSshfsMount);
    Task operator()(msg::ForgetSshfsConnection);
    Task operator()(msg::SshfsConnected);
    Task operator()(msg::DisconnectMount);
    Task operator()(msg::ConfirmDisconnectMount);
    Task operator()(msg::SshfsDisconnected);
    Task operator()(msg::ConnectUltimate);
    Task operator()(msg::ConnectApollo);
    Task operator()(msg::ConnectMega65);
    Task operator()(msg::Mega65WarningAccept);
    Task operator()(msg::Mega65WarningCancel);
    Task operator()(msg::UltimateConnected);
    Task operator()(msg::ApolloConnected);
    Task operator()(msg::Mega65Connected);
    Task operator()(msg::SaveUltimateMachine);
    Task operator()(msg::SaveApolloMachine);
    Task operator()(msg::SaveMega65Machine);
    Task operator()(msg::OpenRetroTarget);
    Task operator()(msg::DisconnectRetro);
    Task operator()(msg::ConfirmDisconnectRetro);

    // update_machines.cpp: the machines of the shared set-up.
    Task operator()(msg::ConnectMachine);
    Task operator()(msg::RemoveMachine);
    Task operator()(msg::ConfirmRemoveMachine);
    Task operator()(msg::MachineSaved);
    Task operator()(msg::ToolSaved);
    Task operator()(msg::MachineRemoved);
    Task operator()(msg::SetupRefreshed);
    Task operator()(msg::CardLooked);

    // update_keys.cpp: window events, keys and the context menu.
    Task operator()(msg::Event);
    Task operator()(msg::Key);
    Task operator()(msg::Context);

    // open/update_open.cpp: opening files and the run commands' start.
    Task operator()(msg::Run);

    // update_hex.cpp: the hex viewer card.
    Task operator()(msg::Hex);

    // embedding.cpp: what the embedded file manager reads once it is made.
    Task operator()(msg::SettingsRead);
    Task operator()(msg::StartingPlacesFound);
    Task operator()(msg::SshfsMountsSeen);
};

// update_connections.cpp: a connection that saves its machine, once the set-up said it may be written.
Task connect_checked(App&, machines::CardLook::For connection);

} // namespace file_manager::app::arms
