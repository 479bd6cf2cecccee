program QXRCC10;

{ The resource command-line compiler (sample build). }

uses
  KpShare, KpDos;

var
  I: Integer;
begin
  WriteLn(CompilerBanner('QXRCC10'));
  if ParamCount = 0 then
    WriteLn('Usage: QXRCC10 source-file')
  else
    for I := 1 to ParamCount do
      WriteLn('QXRCC10: ', ExtractName(ParamStr(I)), ' -> ', ChangeExt(ExtractName(ParamStr(I)), '.KRF'));
end.
