# Read by ctest after each test binary's discovered tests. A parallel run starts tests in order of their cost,
# which ctest otherwise learns only from earlier runs in the same build tree: a fresh clone (CI) would start the
# few tests that take half a minute or more wherever they come in the list, often last, and leave the other
# jobs idle while they end. The tests below, every one that took five seconds or more, take their seconds as
# their cost (measured in a sanitised build on two cores running four tests at once, `bash .ci/run` pinned with
# taskset), so they start first; a test not named here keeps ctest's own estimate. A name that no longer
# matches a test is ignored: a renamed long test only starts later again, so the list is measured again when
# the long tests change.
set(tamlore_long_tests
  "SlowHomeWindow.TheThemeADividerAndAnotherProjectKeepTheWindowDrawingAndQuittingWaitsForTheLastWrite" 110
  "SlowHomeWindow.TheTextSizeAndAMachineSavedInSettingsKeepTheWindowDrawingWhileTheirFilesAreWritten" 90
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1600x1000Scale10Text24TerminalDock" 66
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1024x768Scale10Text24TerminalDock" 57
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S800x500Scale10Text24TerminalDock" 51
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1600x1000Scale10Text15TerminalDock" 51
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1024x768Scale10Text15TerminalDock" 51
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1600x1000Scale20Text24TerminalDock" 50
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1600x1000Scale15Text24Dock" 50
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S800x500Scale10Text24" 48
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1600x1000Scale15Text15TerminalDock" 46
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S800x500Scale10Text15Dock" 41
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/FileManagertabvimc64ultimate" 41
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1024x768Scale10Text15" 41
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/FileManagertabstandardc64ultimate" 40
  "EachWindow/EveryViewWalk.EveryViewIsWholeInTheWindow/S1600x1000Scale20Text15" 40
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/Editortabstandardc64ultimate" 33
  "AtEachScale/FirstHour.ANewProjectsProgramGoesUpToTheUltimateIsRenamedThereAndComesBackTheSame/Scale15" 31
  "AtEachScale/FirstHour.ANewProjectsProgramGoesUpToTheUltimateIsRenamedThereAndComesBackTheSame/Scale20" 28
  "ScaleFactors/WindowEditorClicks.ClicksDragsTheRenameFieldAndTheHelpLandWhereTheyAreDrawn/OneAndAHalf" 26
  "CaretInView.AJumpKeepsTheCaretsLineWholeAboveTheStatusLine" 25
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/Editortabvimc64ultimate" 22
  "FileManagerMenus.NewDiskImageMakesD64AndD81ImagesThePeersRead" 18
  "AtEachScale/FirstHour.ANewProjectsProgramGoesUpToTheUltimateIsRenamedThereAndComesBackTheSame/Scale10" 17
  "StandardKeyMap.ControlCharactersHugePastesAndHugeQueries" 16
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/StandardStandard" 16
  "ScaleFactors/WindowEditorClicks.ClicksDragsTheRenameFieldAndTheHelpLandWhereTheyAreDrawn/One" 15
  "FoldedSearch.ALongTextFindsWhatTheRuleFinds" 14
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/2" 14
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/FileManagertabstandardc64ultimatebusy" 13
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/1" 12
  "HugeInput.AHundredThousandUntrackedFilesAreListedLazilyAndStayMarkable" 12
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/VimGeneral" 12
  "ClientWithSystem.FilesOfEveryEdgeSizeArriveExactly" 12
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/StandardGeneral" 11
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/VimTabstrip" 11
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/3" 11
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/StandardWindows" 11
  "WindowCompare.SourceControlComparesAgainstABranchAndStepsOpensRevertsRefreshesAndCloses" 11
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/StandardTabstrip" 11
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/VimWindows" 11
  "StudioWindowTyping.ScriptsInBothKeyMapsLeaveTheExpectedFileAndClipboard" 10
  "SshfsTest.FailingAndSilentPeers" 10
  "RunService.LaunchesFollowOneAnotherAndStopEndsAStartUnderWay" 10
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1600x1000Text24" 10
  "HugeInput.TenMegabytesOnOneLineAreKeptAndShownOnlyAsTheirTail" 10
  "WindowMenuWholeRows.EveryMenuShowsWholeRowsAndScrollsToItsLastRowWhereItDoesNotFit" 9
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/4" 9
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1024x768Text24" 9
  "StudioMenuWalk.EveryRowTheStudioAddsDoesWhatItSays" 9
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/Editortabvimc64ultimatebusy" 8
  "EditorMenuWalk.EveryRowOfTheEditorsTableDoesWhatItSays" 8
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/Editortabstandardc64ultimatebusy" 8
  "FileManagerMenuWalk.EveryRowOfTheFileManagersTableDoesWhatItSays" 8
  "WindowWorkbenchServices.NewFileSearchAndACommitFromTheSourceControlTab" 8
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1600x1000Text15" 7
  "ExplorerOverTheReadHelper.ListsATwentyThousandEntryFolderInTheOrderPythonComputes" 7
  "SyntaxService.FullQueuesRefuseAndALaterRequestSubmits" 7
  "ClientWithSystem.ALargeReadAfterALargerOneHoldsOnlyItsOwnFile" 7
  "WindowCompareEdit.RowsDrawnAsChangedFollowEachEditTypedIntoTheLivePane" 7
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/FileManagertabvimmega65etherload" 7
  "StudioWindowFileManager.KeysAloneCopyAProgramIntoADiskImage" 7
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W640x480Text24" 6
  "VimPeer.KeyTablesLeaveTheSameTextCaretAndRegister" 6
  "Settings/WindowMenuChords.EachChordARowShowsDoesWhatChoosingTheRowDoes/FileManagertabstandardmega65etherload" 6
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1066x666Text15" 6
  "WizardWindow.KeysAloneWalkTheC64FromTheChooserThroughTheProofBuildToClose" 6
  "StudioWindowFileManager.NewDiskImageFromTheMenuBarByKeys" 6
  "SshfsTest.AMountMadeAfterTheTimeOutGaveUpIsUnmounted" 5
  "FoldsFollow.TypingNearLongCollapsedBlocksKeepsTheWholeTextsRegions" 5
  "Pages/WindowHelpChords.EachChordAPageShowsDoesWhatItsRowSays/VimWorkspace" 5
)

list(LENGTH tamlore_long_tests tamlore_long_count)
math(EXPR tamlore_long_last "${tamlore_long_count} - 1")
foreach(index RANGE 0 ${tamlore_long_last} 2)
  math(EXPR cost_index "${index} + 1")
  list(GET tamlore_long_tests ${index} name)
  list(GET tamlore_long_tests ${cost_index} cost)
  set("tamlore_cost_${name}" ${cost})
endforeach()

# The discovered names are in each binary's list (`<binary>_TESTS`); a parameterised test's name ends in a
# comment on its parameter ("  # GetParam() = 1.5"), which the table leaves out.
get_cmake_property(tamlore_variables VARIABLES)
foreach(list_name IN LISTS tamlore_variables)
  if(NOT list_name MATCHES "_tests_TESTS$")
    continue()
  endif()
  foreach(test IN LISTS ${list_name})
    string(REGEX REPLACE "  # .*$" "" plain "${test}")
    if(DEFINED "tamlore_cost_${plain}")
      set_tests_properties("${test}" PROPERTIES COST ${tamlore_cost_${plain}})
    endif()
  endforeach()
endforeach()
