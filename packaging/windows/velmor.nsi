; Velmor's per-user setup for Windows x86-64 (NSIS 3, amd64-unicode).
; Built by packaging/windows/CMakeLists.txt, which passes:
;   PRODUCT, IDENTIFIER, VERSION, VERSION4, APP_EXE, ICON, OUTFILE,
;   VERIFY_AND_RUN (the bootstrapper's runner, verify_and_run.cpp),
;   SIGN (packaging/windows/sign.sh: signs when a certificate is given)
; and, for the test setup only, TEST_BOOTSTRAPPER_URL.
;
; Exit codes of the setup (the uninstaller's too, but it re-starts itself
; from a temporary copy, so its caller sees them only with _?=FOLDER):
;   0  done
;   1  cancelled by the user
;   2  aborted (an error)
;   3  Velmor is running and was not closed (always so in silent mode)

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; Files are packed without their dates, so the setup depends on their
; contents alone (the same commit gives the same setup).
SetDateSave off

; The uninstaller is signed before it is packed, the setup once written.
!uninstfinalize '"${SIGN}" "%1"'
!finalize '"${SIGN}" "%1"'

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include TextFunc.nsh

!define EXE_NAME "${PRODUCT}.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The window class of Velmor's main window.
!define WINDOW_CLASS "VelmorShellWindow"
!define EXIT_APP_RUNNING 3

; The WebView2 Runtime as the application looks for it: its EdgeUpdate client,
; per machine (32-bit view) and then per user.
!define RUNTIME_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_KEY_MACHINE "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${RUNTIME_CLIENT}"
!define RUNTIME_KEY_USER "Software\Microsoft\EdgeUpdate\Clients\${RUNTIME_CLIENT}"
!ifdef TEST_BOOTSTRAPPER_URL
  !define BOOTSTRAPPER_URL "${TEST_BOOTSTRAPPER_URL}"
!else
  ; Microsoft's Evergreen bootstrapper.
  !define BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

; The same version block as the application's (icons/velmor.rc): language
; neutral, Unicode, the same keys (so no LegalCopyright).
!pragma warning disable 9100
VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION} for you alone; it needs no administrator rights.$\r$\n$\r$\nIf ${PRODUCT} is running, close it first.$\r$\n$\r$\nClick Next to continue."
; Keep the details in view: they say whether the WebView2 Runtime came.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Velmor is running when its window exists or its program cannot be opened
; for writing (Windows keeps a running program's file locked). The user may
; close it and retry; otherwise (and always in silent mode) the setup ends
; with EXIT_APP_RUNNING and leaves every file as it was.
!macro DEFINE_ENSURE_NOT_RUNNING PREFIX
Function ${PREFIX}EnsureNotRunning
  Push $0
  Push $1
  retry:
  StrCpy $0 0
  FindWindow $1 "${WINDOW_CLASS}"
  ${If} $1 <> 0
    StrCpy $0 1
  ${ElseIf} ${FileExists} "$INSTDIR\${EXE_NAME}"
    ClearErrors
    FileOpen $1 "$INSTDIR\${EXE_NAME}" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
  ${If} $0 = 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running.$\r$\n$\r$\nClose ${PRODUCT}, then click Retry." \
      /SD IDCANCEL IDRETRY retry
    DetailPrint "${PRODUCT} is running: nothing was changed."
    SetErrorLevel ${EXIT_APP_RUNNING}
    Quit
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_ENSURE_NOT_RUNNING ""
!insertmacro DEFINE_ENSURE_NOT_RUNNING "un."

; A line in the details log. The test setup also appends it to the file
; named by VELMOR_SETUP_DETAILS, since a silent setup shows no details.
!macro DETAIL TEXT
  DetailPrint "${TEXT}"
  !ifdef TEST_BOOTSTRAPPER_URL
    Push "${TEXT}"
    Call CopyDetailForTest
  !endif
!macroend
!ifdef TEST_BOOTSTRAPPER_URL
Function CopyDetailForTest
  Exch $0
  Push $1
  Push $2
  ReadEnvStr $1 VELMOR_SETUP_DETAILS
  ${If} $1 != ""
    ClearErrors
    FileOpen $2 "$1" a
    ${IfNot} ${Errors}
      FileSeek $2 0 END
      FileWrite $2 "$0$\r$\n"
      FileClose $2
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!endif

Section "${PRODUCT}" SecApp
  SectionIn RO
  ; Checked again here: the user may have started it since the setup began.
  Call EnsureNotRunning
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${APP_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Desktop shortcut" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
SectionEnd

; Velmor cannot show a page without the WebView2 Runtime. When it is missing,
; Microsoft's bootstrapper is fetched, checked and run; if that fails Velmor
; is installed all the same and tells the user at its start.
Section "-WebView2 Runtime" SecRuntime
  Call HasRuntime
  Pop $0
  ${If} $0 != ""
    !insertmacro DETAIL "WebView2 Runtime $0 is installed."
    Return
  ${EndIf}
  !insertmacro DETAIL "The WebView2 Runtime is not installed: downloading it from ${BOOTSTRAPPER_URL}"
  InitPluginsDir
  StrCpy $1 "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
  System::Call 'urlmon::URLDownloadToFileW(p 0, w "${BOOTSTRAPPER_URL}", w r1, i 0, p 0) i .r2'
  ${If} $2 <> 0
    IntFmt $2 "0x%08X" $2
    !insertmacro DETAIL "Could not download the WebView2 Runtime installer (error $2). Install the runtime from https://developer.microsoft.com/microsoft-edge/webview2/ before starting ${PRODUCT}."
    Return
  ${EndIf}
  ; The download rests on TLS and redirects alone: our runner holds the file
  ; against changes, runs it only when its Authenticode signature verifies
  ; and names Microsoft Corporation as its signer (the test setup's runner:
  ; the test signer), and deletes it otherwise.
  SetDetailsPrint none
  File "/oname=$PLUGINSDIR\verify_and_run.exe" "${VERIFY_AND_RUN}"
  SetDetailsPrint both
  !insertmacro DETAIL "Checking the installer's signature, then installing the WebView2 Runtime..."
  nsExec::ExecToStack '"$PLUGINSDIR\verify_and_run.exe" "$1"'
  Pop $3  ; the runner's exit code, or "error" when it could not start
  Pop $4  ; its one line
  ${TrimNewLines} $4 $4
  ${If} $3 == "error"
    Delete "$1"
    !insertmacro DETAIL "Could not start the installer check: the WebView2 Runtime installer was not run."
  ${Else}
    !insertmacro DETAIL "$4"
  ${EndIf}
  ${If} $3 != 0
    !insertmacro DETAIL "The WebView2 Runtime is not installed; ${PRODUCT} will say so when it starts."
  ${EndIf}
SectionEnd

; Pushes the installed runtime's version, or "" when there is none: no client
; key, or its pv is empty or 0.0.0.0 (left behind by an uninstalled runtime).
Function HasRuntime
  ReadRegStr $0 HKLM "${RUNTIME_KEY_MACHINE}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "${RUNTIME_KEY_USER}" "pv"
    ${If} $0 == "0.0.0.0"
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
  Push $0
FunctionEnd

Function .onInit
  ; A silent install makes no desktop shortcut.
  ${If} ${Silent}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  Call EnsureNotRunning
FunctionEnd

Section "un.${PRODUCT}" UnSecApp
  SectionIn RO
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The browser profile (cookies, storage) is kept unless the user asks:
; unselected by default, so a silent uninstall keeps it.
Section /o "un.Also delete ${PRODUCT}'s data" UnSecData
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd

Function un.onInit
  Call un.EnsureNotRunning
FunctionEnd
