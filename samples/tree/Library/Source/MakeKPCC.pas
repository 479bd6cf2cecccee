unit MakeKPCC;

{ Make file of the C support group. }

interface

uses
  KpCCRt;

implementation

end.
