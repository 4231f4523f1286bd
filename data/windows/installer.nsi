; The per-user installer of the Windows launcher, and its uninstaller.
; cmake/WindowsInstaller.cmake passes the values with -D:
;   VERSION, VERSION_QUAD  the project's version, and as Windows' four numbers
;   PRODUCT_NAME, PUBLISHER, FILE_DESCRIPTION, COPYRIGHT
;   LAUNCHER               the stripped velmor-launcher.exe to install
;   ICON                   the launcher's icon, also the installer's
;   OUTFILE                the installer to write
;
; Besides /S and /D=, the installer takes /UPDATE: the launcher starts it so,
; silently, as it ends, to install its own new release over its own folder.
; It then waits for every launcher of that copy to end instead of asking, and
; does not start the launcher when it is done.
!macro REQUIRE name
  !ifndef ${name}
    !error "installer.nsi needs -D${name}=..."
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE VERSION_QUAD
!insertmacro REQUIRE PRODUCT_NAME
!insertmacro REQUIRE PUBLISHER
!insertmacro REQUIRE FILE_DESCRIPTION
!insertmacro REQUIRE COPYRIGHT
!insertmacro REQUIRE LAUNCHER
!insertmacro REQUIRE ICON
!insertmacro REQUIRE OUTFILE

; A 64-bit installer for a 64-bit launcher: a 32-bit one would not even start
; where 32-bit programs cannot run (a 64-bit-only wine prefix).
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; A file that cannot be written stops the installation; otherwise a silent run
; would skip it and report success.
AllowSkipFiles off

!define LAUNCHER_FILE "velmor-launcher.exe"
!define UNINSTALLER_FILE "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmorLauncher"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
; Programs of one user go under their Local AppData\Programs. The player's
; game folder, %LOCALAPPDATA%\VelmorLauncher, is a different folder.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"

!include FileFunc.nsh
!include MUI2.nsh
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${LAUNCHER_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${FILE_DESCRIPTION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"

; "1" when started with /UPDATE.
Var Update

; A running program cannot be replaced or deleted: rather than fail half way,
; ask the player to close the launcher first. Opening the file for writing is
; what fails while it runs. A silent run gives up (exit status 2); an update
; waits up to a minute for the launcher that started it to end, then gives up.
!macro REFUSE_WHILE_RUNNING prefix
Function ${prefix}RefuseWhileRunning
  StrCpy $1 0
  IfFileExists "$INSTDIR\${LAUNCHER_FILE}" 0 closed
  try:
    ClearErrors
    FileOpen $0 "$INSTDIR\${LAUNCHER_FILE}" a
    IfErrors running
    FileClose $0
    Goto closed
  running:
    StrCmp $Update "1" 0 ask
    IntOp $1 $1 + 1
    IntCmp $1 120 gave_up 0 gave_up
    Sleep 500
    Goto try
  ask:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT_NAME} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY try
  gave_up:
    Abort "${PRODUCT_NAME} is running."
  closed:
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

Function .onInit
  SetShellVarContext current
  StrCpy $Update "0"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/UPDATE" $1
  IfErrors +2
  StrCpy $Update "1"
FunctionEnd

; Puts the file extracted beside `target` in its place in one step, so that a
; killed or failed install leaves the old file or the new one, never a part.
!macro REPLACE_WHOLE target
  System::Call 'kernel32::MoveFileExW(w "${target}.new", w "${target}", i 0x9) i .r0'
  IntCmp $0 0 0 +3 +3
  Delete "${target}.new"
  Abort "${target} could not be replaced."
!macroend

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  Call RefuseWhileRunning
  File "/oname=${LAUNCHER_FILE}.new" "${LAUNCHER}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE}.new"
  ; The uninstaller first: the launcher is what must never be half replaced,
  ; and an old uninstaller removes a new launcher just as well.
  !insertmacro REPLACE_WHOLE "$INSTDIR\${UNINSTALLER_FILE}"
  !insertmacro REPLACE_WHOLE "$INSTDIR\${LAUNCHER_FILE}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${LAUNCHER_FILE}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${LAUNCHER_FILE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_FILE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_FILE}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The two installed files, in KiB rounded up.
  FileOpen $0 "$INSTDIR\${LAUNCHER_FILE}" r
  FileSeek $0 0 END $1
  FileClose $0
  FileOpen $0 "$INSTDIR\${UNINSTALLER_FILE}" r
  FileSeek $0 0 END $2
  FileClose $0
  IntOp $1 $1 + $2
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

; Removes what the installer wrote and nothing else: the player's settings
; (%APPDATA%\VelmorLauncher), game folder and WebView2 data
; (%LOCALAPPDATA%\VelmorLauncher) stay, and so does the install folder if
; anything else is in it.
Section Uninstall
  Call un.RefuseWhileRunning
  Delete "$INSTDIR\${LAUNCHER_FILE}"
  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  ; What an install stopped half way left.
  Delete "$INSTDIR\${LAUNCHER_FILE}.new"
  Delete "$INSTDIR\${UNINSTALLER_FILE}.new"
  RMDir "$INSTDIR"
  ; The shortcut and the key belong to the copy they name: uninstalling an
  ; older copy in another folder leaves those of the newer one.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "$INSTDIR" 0 done
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  done:
SectionEnd
