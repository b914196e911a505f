; The Marvolet installer, for all users of the machine: the player and its filter DLLs into
; Program Files, one Start-menu shortcut, the DLLs registered through their own
; DllRegisterServer (the system's regsvr32 of the installer's architecture runs it), and an
; entry in the list of installed programs. Its uninstaller undoes each of these and removes
; only what the installer added. Both run silently with /S.
;
; The build (Stage.cmake) runs
;   makensis -DVERSION=1.2.3 -DARCH=i686|x86_64 -DSTAGE=<binaries> -DSERVERS=<servers.nsh>
;            -DICON=<marvolet.ico> -DOUTFILE=<setup.exe> marvolet.nsi
; where servers.nsh defines MARVOLET_SERVERS, which applies a macro to each DLL's file name.

Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
  !define PRODUCT "Marvolet (64-bit)"
  !define PROGRAM_FILES "$PROGRAMFILES64"
!else
  Target x86-unicode
  !define PRODUCT "Marvolet"
  !define PROGRAM_FILES "$PROGRAMFILES32"
!endif
; Under HKLM; a 32-bit installer's lands in the 32-bit view, so the two never meet.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marvolet"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; Exit codes besides NSIS's own (1 cancelled, 2 aborted).
!define EXIT_REGISTRATION_FAILED 3
!define ERROR_ELEVATION_REQUIRED 740

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "${SERVERS}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "${PROGRAM_FILES}\Marvolet"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Marvolet"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" ""

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; What the installer and the uninstaller check before they change anything: 64-bit Windows for
; the 64-bit player, an administrator, and no player running from the files to be replaced.
!macro MARVOLET_PRECONDITIONS UN
Function ${UN}CheckPreconditions
  !if "${ARCH}" == "x86_64"
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP "This is the 64-bit Marvolet; on 32-bit Windows use the win32 package." /SD IDOK
      SetErrorLevel 1
      Quit
    ${EndIf}
  !endif
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "${PRODUCT} is set up for all users: run this as an administrator." /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
  ${Do}
    FindWindow $0 "Marvolet"
    ${IfThen} $0 = 0 ${|} ${Break} ${|}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Marvolet is running. Close it, then press Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 1
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro MARVOLET_PRECONDITIONS ""
!insertmacro MARVOLET_PRECONDITIONS "un."

Function .onInit
  Call CheckPreconditions
FunctionEnd

Function un.onInit
  Call un.CheckPreconditions
FunctionEnd

!macro InstallServerFile DLL
  File "${STAGE}\${DLL}"
!macroend

!macro RegisterServer DLL
  DetailPrint "Registering ${DLL}"
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\${DLL}"' $0
  ${If} ${Errors}
  ${OrIf} $0 <> 0
    DetailPrint "regsvr32 ${DLL} failed ($0)"
    MessageBox MB_ICONSTOP "${DLL} could not be registered (regsvr32: $0). Run the setup again, or uninstall." /SD IDOK
    SetErrorLevel ${EXIT_REGISTRATION_FAILED}
    Abort
  ${EndIf}
!macroend

; A DLL that does not unregister keeps its file, and the uninstaller its own file and entry,
; so that uninstalling again can still remove the DLL's keys; it then ends with
; EXIT_REGISTRATION_FAILED.
!macro UnregisterServer DLL
  ${If} ${FileExists} "$INSTDIR\${DLL}"
    DetailPrint "Unregistering ${DLL}"
    ClearErrors
    ExecWait '"$SYSDIR\regsvr32.exe" /u /s "$INSTDIR\${DLL}"' $0
    ${If} ${Errors}
    ${OrIf} $0 <> 0
      DetailPrint "regsvr32 /u ${DLL} failed ($0)"
      StrCpy $1 ${EXIT_REGISTRATION_FAILED}
    ${Else}
      Delete "$INSTDIR\${DLL}"
    ${EndIf}
  ${EndIf}
!macroend

Section "Marvolet"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\marvolet.exe"
  !insertmacro MARVOLET_SERVERS InstallServerFile
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\marvolet.exe"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\marvolet.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  !insertmacro MARVOLET_SERVERS RegisterServer
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  StrCpy $1 0
  !insertmacro MARVOLET_SERVERS UnregisterServer
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\marvolet.exe"
  ${If} $1 = 0
    Delete "$INSTDIR\uninstall.exe"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${Else}
    SetErrorLevel $1
  ${EndIf}
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
SectionEnd
