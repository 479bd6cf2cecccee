program QXKPC10;

{ The Pascal command-line compiler (sample build). }

uses
  KpShare, KpDos, OrvVer;

var
  I: Integer;
begin
  WriteLn(CompilerBanner('QXKPC10'));
  WriteLn('Part of ', IdeTitle);
  if ParamCount = 0 then
    WriteLn('Usage: QXKPC10 source-file')
  else
    for I := 1 to ParamCount do
      WriteLn('QXKPC10: ', ExtractName(ParamStr(I)), ' -> ', ChangeExt(ExtractName(ParamStr(I)), '.KPU'));
end.
