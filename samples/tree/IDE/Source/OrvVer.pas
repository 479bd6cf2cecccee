unit OrvVer;

{ The name and version of the IDE, shared with the command-line compiler. }

interface

const
  IdeName = 'QXOrvel';
  IdeVersion = '1.0';

function IdeTitle: string;

implementation

function IdeTitle: string;
begin
  IdeTitle := IdeName + ' ' + IdeVersion;
end;

end.
