; Windows installer of one edition of Talvera, made by scripts/windows.sh:
;   makensis -INPUTCHARSET UTF8 -DEDITION=municipal -DEDITION_NAME=Municipal
;            -DVERSION=... -DSTAGE=<program's folder> -DOUTFILE=<setup.exe> talvera.nsi
; The program's folder holds everything it runs with (Qt, the MinGW runtime,
; Firebird's client and embedded engine with ICU): a machine without Firebird
; works, and a Firebird server installed for Vorq is left as it is (nothing
; goes into the system folders, no service, no shared DLL). /S installs and
; uninstalls silently. The data directory and the settings folder stay when
; the program is removed.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Talvera ${EDITION_NAME}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Talvera-${EDITION}"
; The databases' directory the program names when CONFIGBD.TXT does not.
!define DATADIR "C:\KORVEL"
; Well-known groups, named by SID so that a Windows in any language has them.
!define SID_ADMINISTRATORS "*S-1-5-32-544"
!define SID_SYSTEM "*S-1-5-18"
!define SID_USERS "*S-1-5-32-545"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Talvera"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "O ${PRODUCT} precisa de um Windows de 64 bits." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Programa"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\desinstalar.exe"

  ; The operators write the databases; only administrators write the
  ; settings, which name the server and the password the others send.
  CreateDirectory "${DATADIR}"
  nsExec::ExecToLog 'icacls "${DATADIR}" /grant ${SID_USERS}:(OI)(CI)M'
  Pop $0
  CreateDirectory "$APPDATA\Talvera"
  nsExec::ExecToLog 'icacls "$APPDATA\Talvera" /inheritance:r /grant:r ${SID_ADMINISTRATORS}:(OI)(CI)F ${SID_SYSTEM}:(OI)(CI)F ${SID_USERS}:(OI)(CI)RX'
  Pop $0

  ; The shortcut starts in the data directory, where CONFIGBD.TXT is looked for.
  SetOutPath "${DATADIR}"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\talvera-${EDITION}.exe" "" \
    "$INSTDIR\talvera-${EDITION}.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Desinstalar o ${PRODUCT}.lnk" "$INSTDIR\desinstalar.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Talvera"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\talvera-${EDITION}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only a folder this installer made is removed whole.
  ${If} ${FileExists} "$INSTDIR\talvera-${EDITION}.exe"
    RMDir /r "$INSTDIR"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Desinstalar o ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; ${DATADIR} (the databases) and the settings folder stay.
SectionEnd
