# Read by ctest after each test binary's discovered tests. A parallel run starts tests in order of their cost,
# which ctest otherwise learns only from earlier runs in the same build tree: a fresh clone (CI) would start the
# few tests that take half a minute or more wherever they come in the list, often last, and leave the other
# jobs idle while they end. The tests below take their seconds as their cost (measured in a sanitised build on
# two cores running four tests at once), so they start first; a test not named here keeps ctest's own
# estimate. A name that no longer matches a test is ignored: a renamed long test only starts later again.
set(tamlore_long_tests
  "SlowHomeWindow.TheThemeADividerAndAnotherProjectKeepTheWindowDrawingAndQuittingWaitsForTheLastWrite" 125
  "SlowHomeWindow.TheTextSizeAndAMachineSavedInSettingsKeepTheWindowDrawingWhileTheirFilesAreWritten" 90
  "ScaleFactors/WindowEditorClicks.ClicksDragsTheRenameFieldAndTheHelpLandWhereTheyAreDrawn/OneAndAHalf" 78
  "AtEachScale/FirstHour.ANewProjectsProgramGoesUpToTheUltimateIsRenamedThereAndComesBackTheSame/Scale15" 68
  "ScaleFactors/WindowEditorClicks.ClicksDragsTheRenameFieldAndTheHelpLandWhereTheyAreDrawn/One" 64
  "AtEachScale/FirstHour.ANewProjectsProgramGoesUpToTheUltimateIsRenamedThereAndComesBackTheSame/Scale10" 58
  "StudioMenuWalk.EveryRowTheStudioAddsDoesWhatItSays" 41
  "AtEachScale/FirstHour.ANewProjectsProgramGoesUpToTheUltimateIsRenamedThereAndComesBackTheSame/Scale20" 38
  "EditorMenuWalk.EveryRowOfTheEditorsTableDoesWhatItSays" 37
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W800x500Text24" 33
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1066x666Text24" 33
  "WindowCompare.SourceControlComparesAgainstABranchAndStepsOpensRevertsRefreshesAndCloses" 30
  "FileManagerMenuWalk.EveryRowOfTheFileManagersTableDoesWhatItSays" 30
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W640x480Text15" 28
  "EditorMenus.EachEntryChosenThroughTheMenuDoesWhatItNames" 28
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W800x500Text15" 27
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1024x768Text15" 27
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1066x666Text15" 27
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W640x480Text24" 27
  "FoldsFollow.TypingNearLongCollapsedBlocksKeepsTheWholeTextsRegions" 27
  "StandardKeyMap.ControlCharactersHugePastesAndHugeQueries" 21
  "WindowCompareEdit.RowsDrawnAsChangedFollowEachEditTypedIntoTheLivePane" 21
  "FoldedSearch.ALongTextFindsWhatTheRuleFinds" 20
  "EachWindow/WorkbenchWindows.NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus/W1024x768Text24" 19
  "HugeInput.AHundredThousandUntrackedFilesAreListedLazilyAndStayMarkable" 19
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/1" 15
  "FileManagerMenus.NewDiskImageMakesD64AndD81ImagesThePeersRead" 15
  "WindowWorkbenchServices.NewFileSearchAndACommitFromTheSourceControlTab" 14
  "FoldsCarry.ReadingNearTheFoldsMatchesTheWholeText" 14
  "StudioWindowTyping.ScriptsInBothKeyMapsLeaveTheExpectedFileAndClipboard" 14
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/2" 13
  "EditorSurface.EachDiffViewNamesWhatItComparesInTheStatusLine" 13
  "ClientWithSystem.FilesOfEveryEdgeSizeArriveExactly" 12
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/3" 12
  "StudioWindowFileManager.KeysAloneCopyAProgramIntoADiskImage" 11
  "HugeInput.TenMegabytesOnOneLineAreKeptAndShownOnlyAsTheirTail" 10
  "SshfsTest.FailingAndSilentPeers" 10
  "Seeds/ModelAgainstLibvterm.AgreesStepByStep/4" 10
  "WindowDividers.DraggedDividersMoveSaveAndSurviveARestartAndADoubleClickResetsThem" 9
  "NewProjectWindow.ANewUserMakesAnAcmeProjectThatAcmeAssemblesAndTheStudioBuilds" 9
  "IdleWindow.TheTickSleepsWhileNothingIsPendingAndWakesForABuild" 9
  "StudioWindowFileManager.NewDiskImageFromTheMenuBarByKeys" 8
  "VimPeer.KeyTablesLeaveTheSameTextCaretAndRegister" 8
  "ExplorerOverTheReadHelper.ListsATwentyThousandEntryFolderInTheOrderPythonComputes" 8
  "SyntaxService.FullQueuesRefuseAndALaterRequestSubmits" 7
  "IdleWindow.ShellOutputWakesTheSleepingTick" 7
  "ModelAgainstLibvterm.AgreesOnALongStreamInChunks" 7
  "StudioWindowEditor.ANewUserFixesTheAcmeTemplatesErrorFromTheBuildTab" 7
  "HungMount.ListingsEndAfterFiveSecondsWhileOtherPanesWorkAndQuittingDoesNotWait" 6
  "FileManagerMenus.AboutAndLicencesOpenFromTheHelpMenuAndClose" 6
  "WizardWindow.KeysAloneWalkTheC64FromTheChooserThroughTheProofBuildToClose" 6
  "StudioWindowShell.AReopenedStudioComesBackWithItsProjectPanelsAndSize" 5
  "Shells/SessionShell.FloodStaysBoundedAndCtrlCGetsThrough/bash" 5
  "Rope.RandomEditsAgreeWithAPlainString" 5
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
