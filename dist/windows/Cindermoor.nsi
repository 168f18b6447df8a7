; Cindermoor's installer: per user, without administrator rights. Built by
; scripts/build-windows.sh:  makensis -DVERSION=x.y.z -DSTAGE=<folder> -DOUTFILE=<setup.exe> Cindermoor.nsi
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half can run it).
Target amd64-unicode
!include "LogicLib.nsh"

Name "Cindermoor ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Cindermoor"
InstallDirRegKey HKCU "Software\Cindermoor" "InstallDir"
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cindermoor"
!define VERBS_KEY "Software\Classes\Directory\shell"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; One folder-menu entry: the caption is the menu text, the verb word the program's second argument.
!macro Verb CAPTION WORD
  WriteRegStr HKCU "${VERBS_KEY}\${CAPTION}\command" "" '"$INSTDIR\Cindermoor.exe" "%1" ${WORD}'
!macroend

Section "Cindermoor"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  CreateDirectory "$INSTDIR\Image"
  !insertmacro Verb "Add to security List" AppectList
  !insertmacro Verb "Cindermoor" JiaMi
  !insertmacro Verb "Decrypt Folder" JieMi
  WriteRegStr HKCU "Software\Cindermoor" "InstallDir" "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Cindermoor"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Zelkor"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Cindermoor.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  CreateShortcut "$SMPROGRAMS\Cindermoor.lnk" "$INSTDIR\Cindermoor.exe"
SectionEnd

Section "Uninstall"
  ; The program's own uninstall mode first: it unlocks every listed folder and removes its data.
  ; It ends non-zero when a folder stays locked; the files then stay, so the user can try again.
  ExecWait '"$INSTDIR\Cindermoor.exe" Uninstall' $0
  ${If} $0 != 0
    MessageBox MB_ICONSTOP "Cindermoor could not unlock every folder, so it was not removed. Unlock them and run the uninstaller again." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  DeleteRegKey HKCU "${VERBS_KEY}\Add to security List"
  DeleteRegKey HKCU "${VERBS_KEY}\Cindermoor"
  DeleteRegKey HKCU "${VERBS_KEY}\Decrypt Folder"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Cindermoor"
  Delete "$SMPROGRAMS\Cindermoor.lnk"
  ; What the installer put there and what the program wrote beside itself; a folder the user chose
  ; keeps whatever else it holds.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\skins"
  RMDir /r "$INSTDIR\licenses"
  RMDir /r "$INSTDIR\Image"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\Cindermoor.exe"
  Delete "$INSTDIR\Help.html"
  Delete "$INSTDIR\Cindermoor_option.ini"
  Delete "$INSTDIR\Cindermoor_skinfile.ini"
  Delete "$INSTDIR\Temp.Lst"
  Delete "$INSTDIR\ReLoad"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
