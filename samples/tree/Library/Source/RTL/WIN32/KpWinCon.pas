unit KpWinCon;

{ The Windows part of the runtime for Win32: what Windows itself says about
  the system, and text written through its console. Only the IDE uses it, so
  the compilers and their libraries do not carry the Windows API unit. }

interface

{ The Windows version and the console's code page, as Windows reports them. }
function SystemText: string;

{ Writes Text and a line end through the console of the program (WriteConsole);
  where the output is no console, but a file or a pipe, through WriteFile. }
procedure WriteSystemLine(const Text: string);

implementation

uses
  Windows;

function NumberText(N: DWORD): string;
var
  S: string;
begin
  Str(N, S);
  NumberText := S;
end;

function SystemText: string;
var
  Info: TOSVersionInfo;
  Text: string;
  CodePage: UINT;
begin
  FillChar(Info, SizeOf(Info), 0);
  Info.dwOSVersionInfoSize := SizeOf(Info);
  if GetVersionEx(Info) then
    Text := 'Windows ' + NumberText(Info.dwMajorVersion) + '.' +
      NumberText(Info.dwMinorVersion) + ' (build ' + NumberText(Info.dwBuildNumber) + ')'
  else
    Text := 'Windows (version unknown)';
  CodePage := GetConsoleOutputCP;
  if CodePage <> 0 then
    Text := Text + ', console code page ' + NumberText(CodePage)
  else
    Text := Text + ', no console';
  SystemText := Text;
end;

procedure WriteSystemLine(const Text: string);
var
  Line: string;
  Handle: THandle;
  Written: DWORD;
begin
  { What Write and WriteLn hold back comes first. }
  Flush(Output);
  Line := Text + #13#10;
  Handle := GetStdHandle(STD_OUTPUT_HANDLE);
  Written := 0;
  if not WriteConsoleA(Handle, @Line[1], Length(Line), Written, nil) then
    WriteFile(Handle, Line[1], Length(Line), Written, nil);
end;

end.
