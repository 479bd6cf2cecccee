library QXRCD10;

{ The resource compiler library (sample build). }

uses
  KpShare;

function RcdVersion: LongInt; cdecl;
begin
  RcdVersion := 10;
end;

function QXRCD10Banner: PChar; cdecl;
const
  Banner: string = '';
begin
  Banner := CompilerBanner('QXRCD10') + #0;
  QXRCD10Banner := @Banner[1];
end;

exports
  RcdVersion,
  QXRCD10Banner;

begin
end.
