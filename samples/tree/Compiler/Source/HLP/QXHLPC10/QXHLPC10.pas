program QXHLPC10;

{ The help command-line compiler (sample build). }

uses
  KpShare, KpDos;

var
  I: Integer;
begin
  WriteLn(CompilerBanner('QXHLPC10'));
  if ParamCount = 0 then
    WriteLn('Usage: QXHLPC10 source-file')
  else
    for I := 1 to ParamCount do
      WriteLn('QXHLPC10: ', ExtractName(ParamStr(I)), ' -> ', ChangeExt(ExtractName(ParamStr(I)), '.HLP'));
end.
