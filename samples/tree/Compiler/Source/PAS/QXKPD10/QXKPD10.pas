library QXKPD10;

{ The Pascal compiler library (sample build). }

uses
  KpShare;

function KpdVersion: LongInt; cdecl;
begin
  KpdVersion := 10;
end;

function QXKPD10Banner: PChar; cdecl;
const
  Banner: string = '';
begin
  Banner := CompilerBanner('QXKPD10') + #0;
  QXKPD10Banner := @Banner[1];
end;

exports
  KpdVersion,
  QXKPD10Banner;

begin
end.
