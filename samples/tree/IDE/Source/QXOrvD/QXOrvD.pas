library QXOrvD;

{ The IDE's library: the editor and designer services (sample build). }

uses
  OrvVer, KpCompnt;

function OrvDVersion: LongInt; cdecl;
begin
  OrvDVersion := 10;
end;

function OrvDTitle: PChar; cdecl;
const
  Title: string = '';
var
  Designer: TKpComponent;
begin
  InitComponent(Designer, 'Designer', IdeTitle);
  Title := ComponentTitle(Designer) + #0;
  OrvDTitle := @Title[1];
end;

exports
  OrvDVersion,
  OrvDTitle;

begin
end.
